// getevent recordings: what kind of line each is, for an event line its
// time, type, code and value and where the value stands in the line, and
// the event line written back with the value the library left. Only the
// event lines come out.
//
// An event line is the output of `getevent -t` or `getevent -lt`:
//   [   SEC.USEC] TYPE CODE VALUE
// with an optional device path and colon before or after the time stamp.
// TYPE and CODE are hexadecimal numbers or names (EV_ABS,
// ABS_MT_POSITION_X); VALUE is a 32-bit two's complement number in
// hexadecimal or a value word (DOWN, UP). Blanks, tabs and carriage
// returns separate the fields and may trail the line.
#ifndef QUILLON_REPLAY_FORMS_GETEVENT_H
#define QUILLON_REPLAY_FORMS_GETEVENT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "forms/line_form.h"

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

// False with a description of what is wrong when the line is not a
// complete event line.
bool parse_event_line(std::string_view line, event_line& event, std::string& error);

// The line as it came in, byte for byte, but for the value token when the
// value changed: the new value is written as getevent writes it, eight
// lower-case hex digits (or the value word, where the line had a word and
// the new value has one). The result goes into `out`, which is reused from
// line to line.
void format_output(std::string_view line, const event_line& event, int32_t new_value,
                   std::string& out);

// format_output on a copy of the line, where the new value is written in
// eight digits over eight: false (and `copy` unchanged) for any other line.
bool format_output_in_place(char* copy, const event_line& event, int32_t new_value);

extern const line_form getevent_form;

}  // namespace replay

#endif
