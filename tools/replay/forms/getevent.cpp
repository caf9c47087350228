/*
 * Reads text lines as getevent writes them and puts a changed value back in the same notation. A
 * line is classified first; an event line is then split into an optional device path, a time
 * stamp, type, code and value, the last three being hexadecimal numbers or names. Parsing records
 * where the value stands and whether it was a word. The formatter relies on both, so it must get
 * the same line that the event was parsed from.
 */
#include "getevent.h"

#include <cstdio>

#include "event_names.h"
#include "numbers.h"

namespace replay {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A cursor over the line that hands out blank-separated tokens.
struct cursor {
    std::string_view line;
    size_t pos = 0;

    void skip_blanks() {
        while (pos < line.size() && is_blank(line[pos])) {
            ++pos;
        }
    }
    bool at_end() {
        skip_blanks();
        return pos == line.size();
    }
    // Needs pos to be short of the end of the line; parse_event_line skips blanks and tests for
    // the end first.
    char peek() const { return line[pos]; }
    // Gives an empty view at the end of the line, which is how missing fields are noticed. The
    // view points into line, so a token's offset can be had by subtracting data pointers.
    std::string_view token() {
        skip_blanks();
        const size_t begin = pos;
        while (pos < line.size() && !is_blank(line[pos])) {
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
    size_t i = begin + 1;
    while (i < close && at.line[i] == ' ') {
        ++i;
    }
    uint64_t seconds = 0;
    size_t second_digits = 0;
    for (; i < close && is_digit(at.line[i]); ++i, ++second_digits) {
        // Digits are no longer added once the number is past the 32-bit limit, so a long run
        // cannot overflow 64 bits, yet the number stays too large and is refused below:
        // 99999999999 stops at 9999999999.
        if (seconds <= 2147483647u) {
            seconds = seconds * 10 + static_cast<uint64_t>(at.line[i] - '0');
        }
    }
    if (second_digits == 0 || i == close || at.line[i] != '.') {
        error = "bad time stamp " + quoted(stamp) + ": expected [SECONDS.MICROSECONDS]";
        return false;
    }
    ++i;
    int32_t micros = 0;
    size_t fraction_digits = 0;
    for (; i < close && is_digit(at.line[i]); ++i, ++fraction_digits) {
        // A seventh digit is counted but not added: the count refuses the stamp, and micros stays
        // below a million.
        if (fraction_digits < 6) {
            micros = micros * 10 + (at.line[i] - '0');
        }
    }
    if (fraction_digits == 0 || fraction_digits > 6 || i != close) {
        error = "bad time stamp " + quoted(stamp) + ": expected [SECONDS.MICROSECONDS]";
        return false;
    }
    // Scales a short fraction to microseconds: .5 gives 5 and then 500000, while .000005 stays 5.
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

// A type or a code: a 16-bit hexadecimal number or a name.
enum class field_status { ok, bad_hex, too_wide, unknown_name };

// The token must not be empty. Hexadecimal is tried first, so a name made up wholly of hex digits
// would be read as a number. The caller has already looked the name up and passes the result as
// name_number, negative when there is none; field is written only on ok.
field_status read_number_or_name(std::string_view token, int name_number, uint16_t& field) {
    if (all_hex_digits(token)) {
        uint32_t number = 0;
        if (parse_hex(token, 16, number) != number_status::ok) {
            return field_status::too_wide;
        }
        field = static_cast<uint16_t>(number);
        return field_status::ok;
    }
    // A name does not start with a digit here, so 00g3 is reported as bad hex and not as an
    // unknown name.
    if (is_digit(token[0])) {
        return field_status::bad_hex;
    }
    if (name_number < 0) {
        return field_status::unknown_name;
    }
    field = static_cast<uint16_t>(name_number);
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

// Chooses between two messages for a value that is not hexadecimal: FOO may be an unknown name,
// while -5 or 0x1 is a bad number. The token must not be empty.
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
        // The two unindented prefixes count only in the first column and name: only after blanks,
        // as the lines stand in getevent's device list.
        if ((i == 0 && (starts("add device ") || starts("could not get "))) ||
            (i > 0 && starts("name:"))) {
            return line_kind::header;
        }
        // Whatever is left counts as an event, so that a damaged line is refused by the parser
        // with a reason and not passed over.
        return line_kind::event;
    }
    return is_tuning_mark(line, i) ? line_kind::tuning : line_kind::comment;
}

bool parse_event_line(std::string_view line, event_line& event, std::string& error) {
    cursor at{line};
    bool have_time = false;
    bool have_device = false;
    // A length of zero tells the caller that the line names no device.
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
        const size_t before = at.pos;
        const std::string_view token = at.token();
        // Accepted once, and a lone colon does not count. The colon is left out of the length, so
        // /dev/input/event2: is recorded as 17 characters.
        if (!have_device && token.size() > 1 && token.back() == ':') {
            have_device = true;
            event.device_offset = static_cast<size_t>(token.data() - line.data());
            event.device_length = token.size() - 1;
            continue;
        }
        // The token belongs to the event's fields: step back so that it is read again as the type.
        at.pos = before;
        break;
    }
    if (!have_time) {
        error = "no time stamp [SECONDS.MICROSECONDS] (record with getevent -t or -lt)";
        return false;
    }
    // A line cut short loses its last fields: count them before reading any.
    const std::string_view type_token = at.token();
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

    switch (read_number_or_name(type_token, event_type_from_name(type_token), event.type)) {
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

    // The type has to be settled before this, because a code name is looked up within its type.
    switch (read_number_or_name(code_token, event_code_from_name(event.type, code_token),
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
    // Hex digits are tested before words, as for type and code. DOWN is not caught by this, since
    // O, W and N are not hex digits.
    if (all_hex_digits(value_token)) {
        uint32_t bits = 0;
        if (parse_hex(value_token, 32, bits) != number_status::ok) {
            error = "value " + quoted(value_token) + " is more than 32 bits";
            return false;
        }
        // getevent writes every value with eight digits; fewer are what is
        // left of a line cut short.
        if (value_token.size() < 8) {
            error = "truncated value " + quoted(value_token) + ": getevent writes 8 hex digits";
            return false;
        }
        // The 32 bits are taken as a signed number: ffffffff becomes -1.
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
    // A value that was a word stays one if the new value has a name: DOWN changed to 0 becomes UP.
    // Otherwise it is written as a number, so a key value of 5 becomes 00000005.
    const char* word =
        event.value_is_word ? event_value_name(event.type, event.code, new_value) : nullptr;
    // Eight digits and the terminating null. It is declared outside the branch because word may
    // point into it until the replace below.
    char digits[9];
    if (word == nullptr) {
        std::snprintf(digits, sizeof digits, "%08x", static_cast<uint32_t>(new_value));
        word = digits;
    }
    // The new text may be longer or shorter than the old; what follows it moves along.
    out.replace(event.value_offset, event.value_length, word);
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
