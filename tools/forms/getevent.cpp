#include "forms/getevent.h"

#include <cstdio>
#include <cstring>

#include "forms/event_names.h"
#include "forms/numbers.h"

namespace replay {
namespace {

// A blank, a tab or a carriage return: one test of a bit mask, since the
// padded columns of `getevent -lt` make this the most frequent question.
constexpr uint64_t blank_mask = (1ull << ' ') | (1ull << '\t') | (1ull << '\r');
bool is_blank(char c) {
    const unsigned u = static_cast<unsigned char>(c);
    return u <= ' ' && ((blank_mask >> u) & 1u) != 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Eight bytes of the line from `at`, the first in the lowest bits
// whatever the machine's byte order.
uint64_t load8(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

constexpr uint64_t ones = 0x0101010101010101ull;
constexpr uint64_t highs = 0x8080808080808080ull;

// Index of the first byte marked by its high bit in `marks` (not 0).
size_t first_marked(uint64_t marks) {
    return static_cast<size_t>(__builtin_ctzll(marks)) / 8;
}

// A cursor over the line that hands out blank-separated tokens. The
// columns of `getevent -lt` are padded with runs of blanks, so both scans
// look at eight bytes at a time while they can, then byte by byte.
struct cursor {
    std::string_view line;
    size_t pos = 0;

    void skip_blanks() {
        const char* text = line.data();
        const size_t size = line.size();
        for (;;) {
            // Bytes other than ' ' end a run of spaces.
            while (pos + 8 <= size) {
                const uint64_t other = load8(text + pos) ^ (ones * ' ');
                const uint64_t marks = (((other & ~highs) + ~highs) | other) & highs;
                if (marks != 0) {
                    pos += first_marked(marks);
                    break;
                }
                pos += 8;
            }
            if (pos == size || !is_blank(text[pos])) {
                return;
            }
            ++pos;
        }
    }
    bool at_end() {
        skip_blanks();
        return pos == line.size();
    }
    char peek() const { return line[pos]; }
    std::string_view token() {
        skip_blanks();
        const size_t begin = pos;
        const char* text = line.data();
        const size_t size = line.size();
        for (;;) {
            // A byte below '!' may be a blank; every other byte is not.
            while (pos + 8 <= size) {
                const uint64_t word = load8(text + pos);
                const uint64_t marks = (word - ones * '!') & ~word & highs;
                if (marks != 0) {
                    pos += first_marked(marks);
                    break;
                }
                pos += 8;
            }
            if (pos == size || is_blank(text[pos])) {
                break;
            }
            ++pos;
        }
        return line.substr(begin, pos - begin);
    }
};

// "[   SEC.USEC]": blanks may pad the seconds; the fraction has one to six
// digits and is read as a decimal fraction of a second.
bool read_time_stamp(cursor& at, int32_t& sec, int32_t& usec, std::string& error) {
    const size_t begin = at.pos;
    const size_t close = at.line.find(']', begin);
    const std::string_view stamp =
        at.line.substr(begin, close == std::string_view::npos ? std::string_view::npos
                                                              : close + 1 - begin);
    if (close == std::string_view::npos) {
        error = "truncated time stamp " + quoted(stamp) + ": no ']'";
        return false;
    }
    const char* text = at.line.data();
    size_t i = begin + 1;
    while (i < close && text[i] == ' ') {
        ++i;
    }
    uint64_t seconds = 0;
    size_t second_digits = 0;
    for (; i < close && is_digit(text[i]); ++i, ++second_digits) {
        if (seconds <= 2147483647u) {
            seconds = seconds * 10 + static_cast<uint64_t>(text[i] - '0');
        }
    }
    if (second_digits == 0 || i == close || text[i] != '.') {
        error = "bad time stamp " + quoted(stamp) + ": expected [SECONDS.MICROSECONDS]";
        return false;
    }
    ++i;
    int32_t micros = 0;
    size_t fraction_digits = 0;
    for (; i < close && is_digit(text[i]); ++i, ++fraction_digits) {
        if (fraction_digits < 6) {
            micros = micros * 10 + (text[i] - '0');
        }
    }
    if (fraction_digits == 0 || fraction_digits > 6 || i != close) {
        error = "bad time stamp " + quoted(stamp) + ": expected [SECONDS.MICROSECONDS]";
        return false;
    }
    for (size_t d = fraction_digits; d < 6; ++d) {
        micros *= 10;
    }
    if (seconds > 2147483647u) {
        error = "time stamp " + quoted(stamp) + " is beyond 32-bit seconds";
        return false;
    }
    sec = static_cast<int32_t>(seconds);
    usec = micros;
    at.pos = close + 1;
    return true;
}

// The value of a hexadecimal digit, -1 for any other character.
struct hex_digits {
    int8_t value[256];
    constexpr hex_digits() : value() {
        for (int c = 0; c < 256; ++c) {
            value[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                       : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                       : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                              : static_cast<int8_t>(-1);
        }
    }
};
constexpr hex_digits hex_table;

enum class hex_status { ok, not_hex, too_wide };

// The token read as hexadecimal digits in one pass: not_hex when a
// character is no digit (or the token is empty), too_wide when more than
// max_bits / 4 digits remain after the leading zeros.
hex_status read_hex(std::string_view token, unsigned max_bits, uint32_t& value) {
    if (token.empty()) {
        return hex_status::not_hex;
    }
    uint32_t result = 0;
    size_t significant = 0;
    for (char c : token) {
        const int digit = hex_table.value[static_cast<unsigned char>(c)];
        if (digit < 0) {
            return hex_status::not_hex;
        }
        if (significant > 0 || digit != 0) {
            ++significant;
        }
        result = (result << 4) | static_cast<uint32_t>(digit);
    }
    if (significant > max_bits / 4) {
        return hex_status::too_wide;
    }
    value = result;
    return hex_status::ok;
}

// A type or a code: a 16-bit hexadecimal number or a name. Only a token
// that is not a number is looked up as a name.
enum class field_status { ok, bad_hex, too_wide, unknown_name };

template <typename Lookup>
field_status read_number_or_name(std::string_view token, Lookup name_number, uint16_t& field) {
    uint32_t number = 0;
    switch (read_hex(token, 16, number)) {
        case hex_status::ok:
            field = static_cast<uint16_t>(number);
            return field_status::ok;
        case hex_status::too_wide:
            return field_status::too_wide;
        case hex_status::not_hex:
            break;
    }
    if (is_digit(token[0])) {
        return field_status::bad_hex;
    }
    const int named = name_number(token);
    if (named < 0) {
        return field_status::unknown_name;
    }
    field = static_cast<uint16_t>(named);
    return field_status::ok;
}

std::string type_description(uint16_t type) {
    const char* name = event_type_name(type);
    if (name != nullptr) {
        return name;
    }
    char number[8];
    std::snprintf(number, sizeof number, "%04x", type);
    return std::string("type ") + number;
}

bool looks_like_word(std::string_view token) {
    if (is_digit(token[0])) {
        return false;
    }
    for (char c : token) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !is_digit(c) && c != '_') {
            return false;
        }
    }
    return true;
}

}  // namespace

line_kind classify_line(std::string_view line) {
    const size_t i = first_non_blank(line);
    if (i == line.size()) {
        return line_kind::blank;
    }
    if (line[i] != '#') {
        const std::string_view rest = line.substr(i);
        const auto starts = [&](std::string_view prefix) {
            return rest.substr(0, prefix.size()) == prefix;
        };
        if ((i == 0 && (starts("add device ") || starts("could not get "))) ||
            (i > 0 && starts("name:"))) {
            return line_kind::header;
        }
        return line_kind::event;
    }
    return is_tuning_mark(line, i) ? line_kind::tuning : line_kind::comment;
}

bool parse_event_line(std::string_view line, event_line& event, std::string& error) {
    cursor at{line};
    bool have_time = false;
    bool have_device = false;
    std::string_view first_field;
    event.device_offset = 0;
    event.device_length = 0;
    // The device path ("/dev/input/event2:") may stand before or after the
    // time stamp.
    for (;;) {
        at.skip_blanks();
        if (at.pos == line.size()) {
            break;
        }
        if (at.peek() == '[' && !have_time) {
            if (!read_time_stamp(at, event.sec, event.usec, error)) {
                return false;
            }
            have_time = true;
            continue;
        }
        const std::string_view token = at.token();
        if (!have_device && token.size() > 1 && token.back() == ':') {
            have_device = true;
            event.device_offset = static_cast<size_t>(token.data() - line.data());
            event.device_length = token.size() - 1;
            continue;
        }
        first_field = token;  // the type
        break;
    }
    if (!have_time) {
        error = "no time stamp [SECONDS.MICROSECONDS] (record with getevent -t or -lt)";
        return false;
    }
    // A line cut short loses its last fields: count them before reading any.
    const std::string_view type_token = first_field.empty() ? at.token() : first_field;
    const std::string_view code_token = at.token();
    const std::string_view value_token = at.token();
    if (type_token.empty()) {
        error = "truncated line: no event type, code and value";
        return false;
    }
    if (code_token.empty()) {
        error = "truncated line: no event code and value";
        return false;
    }
    if (value_token.empty()) {
        error = "truncated line: no value";
        return false;
    }

    switch (read_number_or_name(
        type_token, [](std::string_view name) { return event_type_from_name(name); },
        event.type)) {
        case field_status::ok:
            break;
        case field_status::bad_hex:
            error = "bad hex event type " + quoted(type_token);
            return false;
        case field_status::too_wide:
            error = "event type " + quoted(type_token) + " is more than 16 bits";
            return false;
        case field_status::unknown_name:
            error = "unknown event type " + quoted(type_token);
            return false;
    }

    const int type = event.type;
    switch (read_number_or_name(
        code_token, [type](std::string_view name) { return event_code_from_name(type, name); },
        event.code)) {
        case field_status::ok:
            break;
        case field_status::bad_hex:
            error = "bad hex event code " + quoted(code_token);
            return false;
        case field_status::too_wide:
            error = "event code " + quoted(code_token) + " is more than 16 bits";
            return false;
        case field_status::unknown_name:
            error = "unknown event code " + quoted(code_token) + " for " +
                    type_description(event.type);
            return false;
    }

    event.value_offset = static_cast<size_t>(value_token.data() - line.data());
    event.value_length = value_token.size();
    event.value_is_word = false;
    uint32_t bits = 0;
    const hex_status value_hex = read_hex(value_token, 32, bits);
    if (value_hex != hex_status::not_hex) {
        if (value_hex == hex_status::too_wide) {
            error = "value " + quoted(value_token) + " is more than 32 bits";
            return false;
        }
        // getevent writes every value with eight digits; fewer are what is
        // left of a line cut short.
        if (value_token.size() < 8) {
            error = "truncated value " + quoted(value_token) + ": getevent writes 8 hex digits";
            return false;
        }
        event.value = static_cast<int32_t>(bits);
    } else if (looks_like_word(value_token)) {
        const int named = event_value_from_name(event.type, event.code, value_token);
        if (named < 0) {
            error = "unknown value " + quoted(value_token) + " for " +
                    type_description(event.type);
            return false;
        }
        event.value = named;
        event.value_is_word = true;
    } else {
        error = "bad hex value " + quoted(value_token);
        return false;
    }

    if (!at.at_end()) {
        error = "unexpected text after the value: " + quoted(line.substr(at.pos));
        return false;
    }
    return true;
}

void format_output(std::string_view line, const event_line& event, int32_t new_value,
                   std::string& out) {
    out.assign(line.data(), line.size());
    if (new_value == event.value) {
        return;
    }
    const char* word =
        event.value_is_word ? event_value_name(event.type, event.code, new_value) : nullptr;
    if (word != nullptr) {
        out.replace(event.value_offset, event.value_length, word);
        return;
    }
    // Eight lower-case hex digits, as getevent writes a value.
    char digits[8];
    uint32_t bits = static_cast<uint32_t>(new_value);
    for (int i = 7; i >= 0; --i) {
        digits[i] = "0123456789abcdef"[bits & 0xfu];
        bits >>= 4;
    }
    out.replace(event.value_offset, event.value_length, digits, sizeof digits);
}

namespace {

line_role getevent_role(std::string_view line) {
    switch (classify_line(line)) {
        case line_kind::tuning:
            return line_role::tuning;
        case line_kind::event:
            return line_role::event;
        case line_kind::blank:
        case line_kind::comment:
        case line_kind::header:
            break;
    }
    return line_role::other;
}

}  // namespace

// Every line that is not a comment or a device header is read as an event,
// so no line is foreign.
const line_form getevent_form = {getevent_role, parse_event_line, format_output, false, ""};

}  // namespace replay
