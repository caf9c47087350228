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
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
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

// The value as printf's "%.*f" prints it with the trailing zeros and point
// dropped, when it is the double nearest to a decimal with `decimals`
// places (a coordinate or a time in milliseconds from microseconds): that
// decimal is then the one printf rounds to. False for any other value.
bool short_decimal(double value, int decimals, std::string& out) {
    static constexpr double scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (decimals < 0 || decimals > 6 || !(std::fabs(value) < 1e9)) {
        return false;
    }
    const double scale = scales[decimals];
    const long long scaled = std::llround(value * scale);
    if (static_cast<double>(scaled) / scale != value) {
        return false;
    }
    unsigned long long magnitude =
        scaled < 0 ? 0ull - static_cast<unsigned long long>(scaled) : static_cast<unsigned long long>(scaled);
    // Digits from the last: the fraction without its trailing zeros, then
    // the whole part.
    char digits[32];
    size_t n = 0;
    int places = decimals;
    while (places > 0 && magnitude % 10 == 0) {
        magnitude /= 10;
        --places;
    }
    for (; places > 0; --places) {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (n > 0) {
        digits[n++] = '.';
    }
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (scaled < 0) {
        digits[n++] = '-';
    }
    out.assign(digits, n);
    std::reverse(out.begin(), out.end());
    return true;
}

}  // namespace

std::string json_number(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "null";
    }
    std::string fast;
    if (short_decimal(value, decimals, fast)) {
        return fast;
    }
    char text[64];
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
    if (s == "-0") {
        s = "0";
    }
    return s;
}

}  // namespace workbench
