// Reading one event line of an evemu-record recording:
//   E: SEC.USEC TYPE CODE VALUE[<tab># comment]
// TYPE and CODE in hexadecimal (four digits as evemu writes them), VALUE
// in decimal (evemu writes at least four characters: 0361, -001). The
// fields are checked here and decoded by libevemu; this header keeps the
// kernel's input structures away from the library's input_event.
#ifndef QUILLON_REPLAY_EVEMU_LINE_H
#define QUILLON_REPLAY_EVEMU_LINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace replay {

struct evemu_event {
    int32_t sec;
    int32_t usec;
    uint16_t type;
    uint16_t code;
    int32_t value;
    size_t value_offset;  // where the value token stands in the line
    size_t value_length;
};

// The line without its line feed, starting with "E:". False with a
// description of what is wrong.
bool parse_evemu_event_line(std::string_view line, evemu_event& event, std::string& error);

// The value as evemu writes it: printf's "%04d".
std::string evemu_value_text(int32_t value);

}  // namespace replay

#endif
