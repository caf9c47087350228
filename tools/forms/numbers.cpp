/*
 * Turns whole text tokens into int32, hexadecimal and float values, and renders a refused token
 * for an error message. Each parser first settles whether the token is well formed, then whether
 * it fits, so a malformed token is not_a_number however long it is. The caller's variable is
 * written only on success; a failed call leaves it as it was.
 */
#include "forms/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace replay {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The -1 for other characters is what all_hex_digits tests; parse_hex shifts digits in without
// checking again, so that test has to come first.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is lowered, so word must be given in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// nan, inf and infinity with an optional sign; strtof reads these, but it
// also takes forms such as "nan(123)" or hexadecimal floats, which are not
// wanted here.
bool is_named_float(std::string_view text) {
    // One sign at most is dropped: "-inf" passes, "+-inf" does not.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        text.remove_prefix(1);
    }
    return equals_ignoring_case(text, "nan") || equals_ignoring_case(text, "inf") ||
           equals_ignoring_case(text, "infinity");
}

// Digits with at most one point, then an optional exponent.
bool is_decimal_float(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+" do
    // not.
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        size_t exponent_digits = 0;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++exponent_digits;
        }
        // An exponent mark needs digits after it: "1e" and "1e+" are refused.
        if (exponent_digits == 0) {
            return false;
        }
    }
    return i == text.size();
}

}  // namespace

number_status parse_int32(std::string_view text, int32_t& value) {
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return number_status::not_a_number;
    }
    // Accumulated as a magnitude; the limit is 2^31 for a negative number.
    const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    uint64_t magnitude = 0;
    bool too_big = false;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) {
            return number_status::not_a_number;
        }
        // Past the limit the sum is frozen but the loop goes on, so "99999999999x" still ends as
        // not_a_number. Freezing also prevents wrap-around, as magnitude is at most 2147483648
        // before each multiplication.
        if (!too_big) {
            magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
            too_big = magnitude > limit;
        }
    }
    if (too_big) {
        return number_status::out_of_range;
    }
    // Negated in 64 bits because 2147483648, the magnitude of the lowest int32, does not fit a
    // positive int32.
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                     : static_cast<int32_t>(magnitude);
    return number_status::ok;
}

bool all_hex_digits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (hex_digit_value(c) < 0) {
            return false;
        }
    }
    return true;
}

number_status parse_hex(std::string_view text, unsigned max_bits, uint32_t& value) {
    if (!all_hex_digits(text)) {
        return number_status::not_a_number;
    }
    size_t first = 0;
    // Stops before the last character so that "000" keeps one digit. With max_bits 8, "00ff"
    // leaves two digits and fits, while "1ff" leaves three and is out of range.
    while (first + 1 < text.size() && text[first] == '0') {
        ++first;
    }
    if (text.size() - first > max_bits / 4) {
        return number_status::out_of_range;
    }
    uint32_t result = 0;
    for (size_t i = first; i < text.size(); ++i) {
        result = (result << 4) | static_cast<uint32_t>(hex_digit_value(text[i]));
    }
    value = result;
    return number_status::ok;
}

number_status parse_float(std::string_view text, float& value) {
    const bool named = is_named_float(text);
    if (!named && !is_decimal_float(text)) {
        return number_status::not_a_number;
    }
    // strtof needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    // strtof sets errno on a range error but does not clear it on success, so an older ERANGE
    // would otherwise be taken for this call's.
    errno = 0;
    char* end = nullptr;
    const float result = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) {
        return number_status::not_a_number;
    }
    // ERANGE is also reported for results too small for a float; testing for infinity lets those
    // through as the nearest value and refuses only overflow such as "1e99".
    if (!named && errno == ERANGE && std::isinf(result)) {
        return number_status::out_of_range;
    }
    value = result;
    return number_status::ok;
}

std::string quoted(std::string_view text) {
    constexpr size_t shown = 40;
    std::string result = "'";
    for (size_t i = 0; i < text.size() && i < shown; ++i) {
        // Unsigned, so that a byte such as 0xff prints as \xff and not as a sign-extended int.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            result += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            result += escape;
        }
    }
    // The limit counts bytes of the input, not of the output, where an escaped byte takes four
    // characters.
    if (text.size() > shown) {
        result += "...";
    }
    result += "'";
    return result;
}

}  // namespace replay
