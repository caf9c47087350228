// evemu-record recordings. Event lines
//   E: SEC.USEC TYPE CODE VALUE[<tab># comment]
// hold TYPE and CODE in hexadecimal (four digits as evemu writes them) and
// VALUE in decimal (evemu writes at least four characters: 0361, -001).
// The fields are checked here and decoded by libevemu; this header keeps
// the kernel's input structures away from the library's input_event.
// Every other line (the device header, comments) comes out as it came in,
// and an event line with its value token replaced where the library
// changed it, so that the output is an evemu recording of the same device.
#ifndef QUILLON_REPLAY_FORMS_EVEMU_H
#define QUILLON_REPLAY_FORMS_EVEMU_H

#include <cstdint>
#include <string>
#include <string_view>

#include "forms/line_form.h"

namespace replay {

// The line without its line feed, starting with "E:". False with a
// description of what is wrong.
bool parse_evemu_event_line(std::string_view line, event_line& event, std::string& error);

// The value as evemu writes it: printf's "%04d".
std::string evemu_value_text(int32_t value);

// A first line "# EVEMU ..." (the first line evemu-record writes), or
// "N:", "I:", "P:", "B:", "A:", "L:", "S:" or "E:" followed by a blank or
// the line's end.
bool evemu_opens(std::string_view line);

extern const line_form evemu_form;

}  // namespace replay

#endif
