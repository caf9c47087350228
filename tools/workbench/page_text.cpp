#include "workbench/page_text.h"

#include <algorithm>
#include <cmath>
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

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(u));
            out += escaped;
        } else {
            out += c;  // UTF-8 passes as it is
        }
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
