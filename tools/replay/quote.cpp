/*
 * Copies at most 40 input bytes and marks a cut before the closing quote. The limit counts input,
 * not output: 40 newlines come out as 160 characters, \x0a for each.
 */
#include "quote.h"

#include <cstdio>

namespace replay {

std::string quoted(std::string_view text) {
    constexpr size_t shown = 40;
    std::string result = "'";
    for (size_t i = 0; i < text.size() && i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            result += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            result += escape;
        }
    }
    if (text.size() > shown) {
        result += "...";
    }
    result += "'";
    return result;
}

}  // namespace replay
