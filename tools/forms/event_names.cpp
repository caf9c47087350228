#include "forms/event_names.h"

#include <libevdev/libevdev.h>

#include <cstring>

namespace replay {
namespace {

// The words getevent writes for the value of a key event.
const char* const key_value_words[] = {"UP", "DOWN", "REPEAT"};

// libevdev finds a name by comparing it with every name it knows. A
// recording uses a handful of names over and over, so each distinct name
// (with the type or code it belongs to) is looked up once and kept here.
// The table has a fixed size: once it is full, or for a name longer than
// an entry holds, names are looked up every time.
class name_memo {
public:
    enum kind : uint8_t { type_name = 1, code_name, value_name };

    template <typename Lookup>
    int find(kind k, int type, int code, std::string_view name, Lookup lookup) {
        if (name.size() > max_name) {
            return lookup();
        }
        const uint32_t h = hash(k, type, code, name);
        for (uint32_t probe = 0; probe < probes; ++probe) {
            entry& e = entries_[(h + probe) % slots];
            if (e.kind == 0) {
                e.kind = k;
                e.type = type;
                e.code = code;
                e.length = static_cast<uint8_t>(name.size());
                std::memcpy(e.name, name.data(), name.size());
                e.result = lookup();
                return e.result;
            }
            if (e.kind == k && e.type == type && e.code == code && e.length == name.size() &&
                std::memcmp(e.name, name.data(), name.size()) == 0) {
                return e.result;
            }
        }
        return lookup();
    }

private:
    static constexpr size_t max_name = 46;
    static constexpr uint32_t slots = 256;
    static constexpr uint32_t probes = 8;

    struct entry {
        uint8_t kind = 0;  // 0: free
        uint8_t length = 0;
        char name[max_name];
        int32_t type = 0;
        int32_t code = 0;
        int32_t result = 0;
    };

    // The length, the type and code, and the first and last eight bytes
    // (all of a shorter name): enough to tell event names apart.
    static uint32_t hash(kind k, int type, int code, std::string_view name) {
        uint64_t head = 0;
        uint64_t tail = 0;
        if (name.size() >= 8) {
            std::memcpy(&head, name.data(), 8);
            std::memcpy(&tail, name.data() + name.size() - 8, 8);
        } else {
            std::memcpy(&head, name.data(), name.size());
        }
        uint64_t h = (head * 0x9e3779b97f4a7c15ull) ^ (tail * 0xc2b2ae3d27d4eb4full) ^
                     (static_cast<uint64_t>(name.size()) << 56) ^
                     (static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) ^
                     static_cast<uint32_t>(code) ^ (static_cast<uint64_t>(k) << 48);
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 32;
        return static_cast<uint32_t>(h);
    }

    entry entries_[slots];
};

name_memo memo;

}  // namespace

int event_type_from_name(std::string_view name) {
    if (name.empty()) {
        return -1;
    }
    return memo.find(name_memo::type_name, 0, 0, name,
                     [&] { return libevdev_event_type_from_name_n(name.data(), name.size()); });
}

int event_code_from_name(int type, std::string_view name) {
    if (type < 0 || name.empty()) {
        return -1;
    }
    return memo.find(name_memo::code_name, type, 0, name, [&] {
        return libevdev_event_code_from_name_n(static_cast<unsigned>(type), name.data(),
                                               name.size());
    });
}

int event_value_from_name(int type, int code, std::string_view name) {
    if (type < 0 || code < 0 || name.empty()) {
        return -1;
    }
    if (type == EV_KEY) {
        for (int32_t value = 0; value < 3; ++value) {
            if (name == key_value_words[value]) {
                return value;
            }
        }
        return -1;
    }
    return memo.find(name_memo::value_name, type, code, name, [&] {
        return libevdev_event_value_from_name_n(
            static_cast<unsigned>(type), static_cast<unsigned>(code), name.data(), name.size());
    });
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
