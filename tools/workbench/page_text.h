// Escaping text for the report page: into HTML, and into JSON that sits
// inside a script element.
#ifndef QUILLON_WORKBENCH_PAGE_TEXT_H
#define QUILLON_WORKBENCH_PAGE_TEXT_H

#include <string>
#include <string_view>

namespace workbench {

// &, <, >, " and ' as character references.
std::string html_escape(std::string_view text);

// A JSON string literal, quotes included. <, > and & are written as \u
// escapes so that the text can never close the script element it sits in;
// a byte that is not UTF-8 is written as \udcXX (U+DC00 + the byte).
std::string json_string(std::string_view text);

// A JSON number with at most `decimals` decimals and no trailing zeros:
// printf's "%.*f" with the trailing zeros and point dropped, "-0" as "0",
// and "null" for a value that is not finite.
std::string json_number(double value, int decimals);
// The same appended to `out`, without a string of its own.
void append_json_number(std::string& out, double value, int decimals);

}  // namespace workbench

#endif
