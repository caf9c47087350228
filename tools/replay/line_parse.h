// Reading one line of a getevent recording: what kind of line it is, and
// for an event line its time, type, code and value and where the value
// stands in the line.
//
// An event line is the output of `getevent -t` or `getevent -lt`:
//   [   SEC.USEC] TYPE CODE VALUE
// with an optional device path and colon before or after the time stamp.
// TYPE and CODE are hexadecimal numbers or names (EV_ABS,
// ABS_MT_POSITION_X); VALUE is a 32-bit two's complement number in
// hexadecimal or a value word (DOWN, UP). Blanks, tabs and carriage
// returns separate the fields and may trail the line.
#ifndef QUILLON_REPLAY_LINE_PARSE_H
#define QUILLON_REPLAY_LINE_PARSE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace replay {

enum class line_kind {
    blank,    // nothing but blanks
    comment,  // first character '#'
    tuning,   // first characters "#!": a call of a tuning entry point
    header,   // what getevent prints about the devices before their events:
              // "add device 1: /dev/input/event2", "  name:     \"...\"",
              // "could not get driver version for ..."
    event,    // anything else, read as an event
};

// The line without its line feed; a carriage return is part of it.
line_kind classify_line(std::string_view line);

struct event_line {
    int32_t sec;
    int32_t usec;
    uint16_t type;
    uint16_t code;
    int32_t value;
    // Where the value token stands in the line.
    size_t value_offset;
    size_t value_length;
    // The value was written as a word (DOWN) rather than in hexadecimal.
    bool value_is_word;
};

// False with a description of what is wrong when the line is not a
// complete event line.
bool parse_event_line(std::string_view line, event_line& event, std::string& error);

}  // namespace replay

#endif
