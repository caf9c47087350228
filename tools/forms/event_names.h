// Event types, codes and values from their names, and the names of types and
// values from their numbers, by libevdev. Kept in plain ints so that this header never brings in
// the kernel's input structures next to the library's own input_event.
#ifndef QUILLON_REPLAY_EVENT_NAMES_H
#define QUILLON_REPLAY_EVENT_NAMES_H

#include <cstdint>
#include <string_view>

namespace replay {

// -1 when the name is unknown.
int event_type_from_name(std::string_view name);
// -1 when the name is not a code of that type.
int event_code_from_name(int type, std::string_view name);
// Value words: UP, DOWN and REPEAT of key events as getevent writes them,
// and the named values libevdev knows (such as MT_TOOL_FINGER). -1 when
// unknown.
int event_value_from_name(int type, int code, std::string_view name);

// nullptr when the number has no name.
const char* event_type_name(int type);
const char* event_value_name(int type, int code, int32_t value);

}  // namespace replay

#endif
