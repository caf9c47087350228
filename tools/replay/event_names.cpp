/*
 * Turns the names of event types, codes and values into numbers and numbers back into names,
 * asking libevdev's tables except for key values, which use the three words held here. A name that
 * is not found gives -1 and a number without a name gives null, so callers test for these before
 * using the result.
 */
#include "event_names.h"

#include <libevdev/libevdev.h>


namespace replay {
namespace {

// The words getevent writes for the value of a key event.
const char* const key_value_words[] = {"UP", "DOWN", "REPEAT"};

}  // namespace

int event_type_from_name(std::string_view name) {
    if (name.empty()) {
        return -1;
    }
    return libevdev_event_type_from_name_n(name.data(), name.size());
}

int event_code_from_name(int type, std::string_view name) {
    // A failed type lookup gives -1 and may be passed straight in; cast to unsigned it would
    // become a huge type number.
    if (type < 0 || name.empty()) {
        return -1;
    }
    return libevdev_event_code_from_name_n(static_cast<unsigned>(type), name.data(),
                                           name.size());
}

int event_value_from_name(int type, int code, std::string_view name) {
    if (type < 0 || code < 0 || name.empty()) {
        return -1;
    }
    if (type == EV_KEY) {
        // The index in the table is the value: DOWN gives 1.
        for (int32_t value = 0; value < 3; ++value) {
            if (name == key_value_words[value]) {
                return value;
            }
        }
        return -1;
    }
    return libevdev_event_value_from_name_n(static_cast<unsigned>(type),
                                            static_cast<unsigned>(code), name.data(),
                                            name.size());
}

const char* event_type_name(int type) {
    return type < 0 ? nullptr : libevdev_event_type_get_name(static_cast<unsigned>(type));
}

const char* event_value_name(int type, int code, int32_t value) {
    if (type < 0 || code < 0) {
        return nullptr;
    }
    if (type == EV_KEY) {
        return value >= 0 && value < 3 ? key_value_words[value] : nullptr;
    }
    return libevdev_event_value_get_name(static_cast<unsigned>(type), static_cast<unsigned>(code),
                                         value);
}

}  // namespace replay
