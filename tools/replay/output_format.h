// Writing an event line back with the value the library left in the event.
#ifndef QUILLON_REPLAY_OUTPUT_FORMAT_H
#define QUILLON_REPLAY_OUTPUT_FORMAT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "line_parse.h"

namespace replay {

// The line as it came in, byte for byte, but for the value token when the
// value changed: the new value is written as getevent writes it, eight
// lower-case hex digits (or the value word, where the line had a word and
// the new value has one). The result goes into `out`, which is reused from
// line to line.
void format_output(std::string_view line, const event_line& event, int32_t new_value,
                   std::string& out);

}  // namespace replay

#endif
