#include "workbench/page_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace workbench {

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// The length of the UTF-8 character at the start of `s` (at most `n`
// bytes), 0 when it is not one: a bad lead or continuation byte, an
// overlong form, a surrogate, beyond U+10FFFF, or cut off.
size_t utf8_character(const unsigned char* s, size_t n) {
    const unsigned char lead = s[0];
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (n < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xc0) != 0x80) {
            return 0;
        }
        code = code << 6 | (s[i] & 0x3f);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const unsigned char u = bytes[i];
        char escaped[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(u));
            out += escaped;
        } else if (u >= 0x80) {
            const size_t length = utf8_character(bytes + i, text.size() - i);
            if (length > 0) {
                out.append(text.data() + i, length);  // UTF-8 passes as it is
                i += length;
                continue;
            }
            // A byte that is no UTF-8 (a file name may hold any) is written
            // as the escape of the lone low surrogate U+DC00 + byte: the
            // text stays valid JSON, Python's and JavaScript's readers take
            // it, and the name's bytes can be told back from it (Python's
            // "surrogateescape").
            std::snprintf(escaped, sizeof escaped, "\\u%04x", 0xdc00u + u);
            out += escaped;
        } else {
            out += c;
        }
        ++i;
    }
    return out + "\"";
}

namespace {

// The value as printf's "%.*f" rounds it, from the value's exact binary
// form: |value| * 10^decimals as an integer, rounded to the nearest, ties
// to even, as printf rounds in the default rounding mode. False for a
// value too large for the integer (printf is asked then).
bool scaled_exactly(double value, int decimals, unsigned long long& scaled) {
    static constexpr unsigned long long powers[] = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    if (decimals < 0 || decimals > 9) {
        return false;
    }
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    if (fraction == 0) {
        scaled = 0;
        return true;
    }
    // |value| = mantissa * 2^(exponent - 53), the mantissa a 53-bit integer.
    const unsigned long long mantissa = static_cast<unsigned long long>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent;  // bits right of the binary point
    if (shift <= 0) {
        return false;  // 2^53 and beyond: whole numbers printf writes as they are
    }
    if (shift >= 100) {
        scaled = 0;  // below half a unit of the last place whatever the decimals
        return true;
    }
    // The product mantissa * 10^decimals (below 2^83) in two words, as the
    // 32-bit builds have no wider integer.
    const uint64_t power = powers[decimals];
    const uint64_t high_part = (mantissa >> 32) * power;         // below 2^51
    const uint64_t low_part = (mantissa & 0xffffffffu) * power;  // below 2^62
    const uint64_t lo = low_part + (high_part << 32);
    const uint64_t hi = (high_part >> 32) + (lo < low_part ? 1 : 0);
    // The bits left of the binary point, the first bit right of it and
    // whether any bit below that one is set.
    uint64_t whole = 0;
    if (shift >= 64) {
        whole = shift - 64 >= 64 ? 0 : hi >> (shift - 64);
    } else {
        if ((hi >> shift) != 0) {
            return false;
        }
        whole = (lo >> shift) | (hi << (64 - shift));
    }
    const int k = shift - 1;
    const bool first = k < 64 ? ((lo >> k) & 1) != 0 : ((hi >> (k - 64)) & 1) != 0;
    const bool below = k <= 64 ? (k == 64 ? lo != 0 : (lo & ((uint64_t{1} << k) - 1)) != 0)
                               : lo != 0 || (hi & ((uint64_t{1} << (k - 64)) - 1)) != 0;
    if (first && (below || (whole & 1) != 0)) {
        if (whole == ~uint64_t{0}) {
            return false;
        }
        ++whole;
    }
    scaled = whole;
    return true;
}

void append_by_printf(std::string& out, double value, int decimals) {
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s(text);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    out += s == "-0" ? "0" : s;
}

}  // namespace

void append_json_number(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    unsigned long long scaled = 0;
    if (!scaled_exactly(value, decimals, scaled)) {
        append_by_printf(out, value, decimals);
        return;
    }
    if (scaled == 0) {
        out += '0';  // "-0.00" and "0.00" alike
        return;
    }
    // Digits from the last: the fraction without its trailing zeros, then
    // the whole part.
    char digits[32];
    size_t n = 0;
    int places = decimals;
    while (places > 0 && scaled % 10 == 0) {
        scaled /= 10;
        --places;
    }
    for (; places > 0; --places) {
        digits[n++] = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    }
    if (n > 0) {
        digits[n++] = '.';
    }
    do {
        digits[n++] = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    } while (scaled > 0);
    if (std::signbit(value)) {
        digits[n++] = '-';
    }
    while (n > 0) {
        out += digits[--n];
    }
}

std::string json_number(double value, int decimals) {
    std::string out;
    append_json_number(out, value, decimals);
    return out;
}

}  // namespace workbench
