/*
 * Rebuilds an output line from a copy of the input line and puts the new value where the parser
 * found the old token.
 */
#include "output_format.h"

#include <cstdio>

#include "event_names.h"

namespace replay {

void format_output(std::string_view line, const event_line& event, int32_t new_value,
                   std::string& out) {
    out.assign(line.data(), line.size());
    if (new_value == event.value) {
        return;
    }
    const char* word =
        event.value_is_word ? event_value_name(event.type, event.code, new_value) : nullptr;
    // Declared outside the if because `word` may point into it; it holds eight digits and the NUL.
    char digits[9];
    if (word == nullptr) {
        std::snprintf(digits, sizeof digits, "%08x", static_cast<uint32_t>(new_value));
        word = digits;
    }
    out.replace(event.value_offset, event.value_length, word);
}

}  // namespace replay
