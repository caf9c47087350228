// Host system properties with the platform's property_get semantics.
#include <cutils/properties.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "quillon_host/properties.h"

namespace quillon_host {
namespace {

// Keeps an in-process table of named strings, which the setters edit and property_get copies out
// into the caller's buffer. Each of these functions holds this mutex for its whole body, because
// properties() itself takes no lock.
std::mutex properties_mutex;
// Built on first use, so a call from another unit's static initializer still finds a constructed
// map.
std::map<std::string, std::string>& properties() {
    static std::map<std::string, std::string> values;
    return values;
}

}  // namespace

void set_property(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> hold(properties_mutex);
    // Cut to leave room for the terminator; an existing name is overwritten.
    properties()[name] = value.substr(0, PROPERTY_VALUE_MAX - 1);
}

void clear_property(const std::string& name) {
    std::lock_guard<std::mutex> hold(properties_mutex);
    properties().erase(name);
}

void clear_properties() {
    std::lock_guard<std::mutex> hold(properties_mutex);
    properties().clear();
}

}  // namespace quillon_host

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    using namespace quillon_host;
    std::lock_guard<std::mutex> hold(properties_mutex);
    const auto found = properties().find(key);
    const char* source = nullptr;
    // An empty value reads as unset: the default is given.
    if (found != properties().end() && !found->second.empty()) {
        // Points into the map's own string, so the lock must outlast the copy below.
        source = found->second.c_str();
    } else if (default_value != nullptr) {
        source = default_value;
    } else {
        value[0] = '\0';
        return 0;
    }
    size_t length = std::strlen(source);
    // Only a default can be too long here, since stored values were cut when set.
    if (length > PROPERTY_VALUE_MAX - 1) {
        length = PROPERTY_VALUE_MAX - 1;
    }
    std::memcpy(value, source, length);
    value[length] = '\0';
    return static_cast<int>(length);
}
