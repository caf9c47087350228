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
    const std::string_view stamp = at.line.substr(
        begin, close == std::string_view::npos ? std::string_view::npos : close + 1 - begin);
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
        case hex_status::ok: field = static_cast<uint16_t>(number); return field_status::ok;
        case hex_status::too_wide: return field_status::too_wide;
        case hex_status::not_hex: break;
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
    if (!line.empty() && line[0] == '[') {
        return line_kind::event;  // a time stamp first: the usual event line
    }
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

namespace {

// "[" blanks SECONDS "." SIX DIGITS "]" at the line's start, the way
// getevent writes its time stamp, with at most nine digits of seconds:
// where the text after "]" begins, or 0 when the line does not begin so.
// For such a stamp the general reader gives the same time.
size_t plain_time_stamp(std::string_view line, int32_t& sec, int32_t& usec) {
    const char* text = line.data();
    const size_t size = line.size();
    if (size < 10 || text[0] != '[') {
        return 0;
    }
    size_t i = 1;
    while (i < size && text[i] == ' ') {
        ++i;
    }
    const size_t first_digit = i;
    int32_t seconds = 0;
    while (i < size && is_digit(text[i]) && i - first_digit < 9) {
        seconds = seconds * 10 + (text[i] - '0');
        ++i;
    }
    if (i == first_digit || i + 8 > size) {
        return 0;
    }
    // ".DDDDDD]" as one word: the dot, six digits and the bracket.
    const uint64_t w = load8(text + i);
    if ((w & 0xff) != '.' || (w >> 56) != ']') {
        return 0;
    }
    // The six bytes between, below 0x80 (so that no sum below carries into
    // the next byte): b + (0x80 - '0') has its high bit set when b >= '0',
    // b + (0x7f - '9') when b > '9'.
    const uint64_t inner = highs & 0x00ffffffffffff00ull;
    const uint64_t at_least_0 = w + ones * (0x80 - '0');
    const uint64_t above_9 = w + ones * (0x7f - '9');
    if ((w & inner) != 0 || (at_least_0 & ~above_9 & inner) != inner) {
        return 0;
    }
    int32_t micros = 0;
    for (int k = 1; k <= 6; ++k) {
        micros = micros * 10 + static_cast<int32_t>(((w >> (8 * k)) & 0xff) - '0');
    }
    sec = seconds;
    usec = micros;
    return i + 8;
}

// Eight hexadecimal digits at `at` (either case), false when one is not;
// all eight bytes at once.
bool eight_hex_digits(const char* at, uint32_t& value) {
    const uint64_t w = load8(at);
    if ((w & highs) != 0) {
        return false;
    }
    // Per byte, below 0x80 so that no sum carries into the next byte:
    // b + (0x80 - lo) has its high bit set when b >= lo, b + (0x7f - hi)
    // when b > hi.
    const uint64_t digit = ((w + ones * (0x80 - '0')) & ~(w + ones * (0x7f - '9'))) & highs;
    const uint64_t lower = w | ones * 0x20;
    const uint64_t letter =
        ((lower + ones * (0x80 - 'a')) & ~(lower + ones * (0x7f - 'f'))) & highs;
    if ((digit | letter) != highs) {
        return false;
    }
    // Each byte's digit value; the first byte holds the highest digit.
    const uint64_t nibbles = (w & ones * 0x0f) + (letter >> 7) * 9;
    const uint64_t pairs = (nibbles << 4 | nibbles >> 8) & 0x00ff00ff00ff00ffull;
    value = static_cast<uint32_t>((pairs & 0xff) << 24 | ((pairs >> 16) & 0xff) << 16 |
                                  ((pairs >> 32) & 0xff) << 8 | ((pairs >> 48) & 0xff));
    return true;
}

bool all_blank(const char* text, size_t from, size_t size) {
    for (size_t i = from; i < size; ++i) {
        if (!is_blank(text[i])) {
            return false;
        }
    }
    return true;
}

// The text of a line between its time stamp and its value ("
// EV_ABS       ABS_MT_POSITION_X    "), with what the general reader made
// of it. A recording repeats a few of them on every line, so a line with
// a plain time stamp, one of them and an eight-digit value is read by
// comparing bytes; every other line goes through the general reader,
// which adds the middles of the lines it reads to the memo. The same
// bytes give the same fields: the memo never changes a result.
struct line_middle {
    static constexpr size_t capacity = 56;
    char text[capacity];
    uint8_t length = 0;
    uint8_t next = 0;  // the middle that followed this one last time
    uint16_t type = 0;
    uint16_t code = 0;
    uint16_t device_offset = 0;  // from the middle's start; length 0: none
    uint16_t device_length = 0;
};

struct middle_memo {
    static constexpr size_t size = 8;
    line_middle middles[size];
    size_t used = 0;
    size_t replace = 0;  // the next slot taken once all are used
    size_t last = 0;     // the middle of the line read last

    // The line read through a middle of the memo; false when none fits.
    // The middle that followed the last line's last time is tried first.
    bool read(std::string_view line, size_t middle_begin, event_line& event) {
        const size_t guess = middles[last].next;
        if (guess < used && read_through(guess, line, middle_begin, event)) {
            return true;
        }
        for (size_t k = 0; k < used; ++k) {
            if (k != guess && read_through(k, line, middle_begin, event)) {
                return true;
            }
        }
        return false;
    }

    bool read_through(size_t k, std::string_view line, size_t middle_begin, event_line& event) {
        const char* text = line.data();
        const size_t size = line.size();
        const line_middle& m = middles[k];
        const size_t value_at = middle_begin + m.length;
        uint32_t bits = 0;
        if (value_at + 8 > size || std::memcmp(text + middle_begin, m.text, m.length) != 0 ||
            !eight_hex_digits(text + value_at, bits) || !all_blank(text, value_at + 8, size)) {
            return false;
        }
        event.type = m.type;
        event.code = m.code;
        event.value = static_cast<int32_t>(bits);
        event.value_offset = value_at;
        event.value_length = 8;
        event.value_is_word = false;
        event.device_offset = m.device_length > 0 ? middle_begin + m.device_offset : 0;
        event.device_length = m.device_length;
        middles[last].next = static_cast<uint8_t>(k);
        last = k;
        return true;
    }

    // A line the general reader took, with a plain time stamp ending at
    // `middle_begin`: its middle is kept when its value is eight digits.
    void keep(std::string_view line, size_t middle_begin, const event_line& event) {
        if (event.value_is_word || event.value_length != 8 || event.value_offset < middle_begin ||
            event.value_offset - middle_begin > line_middle::capacity ||
            (event.device_length > 0 && event.device_offset < middle_begin)) {
            return;
        }
        size_t k = used < size ? used++ : replace++ % size;
        line_middle& m = middles[k];
        m.length = static_cast<uint8_t>(event.value_offset - middle_begin);
        std::memcpy(m.text, line.data() + middle_begin, m.length);
        m.next = static_cast<uint8_t>(k);
        m.type = event.type;
        m.code = event.code;
        m.device_offset =
            static_cast<uint16_t>(event.device_length > 0 ? event.device_offset - middle_begin : 0);
        m.device_length = static_cast<uint16_t>(event.device_length);
        middles[last].next = static_cast<uint8_t>(k);
        last = k;
    }
};

// One memo for the process: the tools read their recordings on one thread
// at a time (during a replay, the ahead reader's).
middle_memo memo;

bool parse_event_line_general(std::string_view line, event_line& event, std::string& error);

}  // namespace

bool parse_event_line(std::string_view line, event_line& event, std::string& error) {
    int32_t sec = 0;
    int32_t usec = 0;
    const size_t middle_begin = plain_time_stamp(line, sec, usec);
    if (middle_begin > 0 && memo.read(line, middle_begin, event)) {
        event.sec = sec;
        event.usec = usec;
        return true;
    }
    if (!parse_event_line_general(line, event, error)) {
        return false;
    }
    if (middle_begin > 0) {
        memo.keep(line, middle_begin, event);
    }
    return true;
}

namespace {

bool parse_event_line_general(std::string_view line, event_line& event, std::string& error) {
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
        type_token, [](std::string_view name) { return event_type_from_name(name); }, event.type)) {
        case field_status::ok: break;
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
        case field_status::ok: break;
        case field_status::bad_hex:
            error = "bad hex event code " + quoted(code_token);
            return false;
        case field_status::too_wide:
            error = "event code " + quoted(code_token) + " is more than 16 bits";
            return false;
        case field_status::unknown_name:
            error =
                "unknown event code " + quoted(code_token) + " for " + type_description(event.type);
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
            error = "unknown value " + quoted(value_token) + " for " + type_description(event.type);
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

}  // namespace

namespace {

// Eight lower-case hex digits at `at`, as getevent writes a value.
void write_hex_value(char* at, int32_t value) {
    // The eight nibbles spread to one byte each, the highest first in
    // memory, then each made its digit: '0' + d, and 39 more from 'a' on.
    uint64_t x = static_cast<uint32_t>(value);
    x = (x | x << 16) & 0x0000ffff0000ffffull;
    x = (x | x << 8) & 0x00ff00ff00ff00ffull;
    x = (x | x << 4) & 0x0f0f0f0f0f0f0f0full;
#if __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
    x = __builtin_bswap64(x);
#endif
    x += ones * '0' + (((x + ones * 0x76) >> 7) & ones) * 39;
    std::memcpy(at, &x, sizeof x);
}

}  // namespace

void format_output(std::string_view line, const event_line& event, int32_t new_value,
                   std::string& out) {
    // Resized, not assigned: lines of one length follow each other, and a
    // string of the right size is only copied into.
    out.resize(line.size());
    if (!line.empty()) {
        std::memcpy(&out[0], line.data(), line.size());
    }
    if (new_value == event.value) {
        return;
    }
    const char* word =
        event.value_is_word ? event_value_name(event.type, event.code, new_value) : nullptr;
    if (word != nullptr) {
        out.replace(event.value_offset, event.value_length, word);
        return;
    }
    if (event.value_length == 8) {
        write_hex_value(&out[event.value_offset], new_value);  // in place
        return;
    }
    char digits[8];
    write_hex_value(digits, new_value);
    out.replace(event.value_offset, event.value_length, digits, sizeof digits);
}

bool format_output_in_place(char* copy, const event_line& event, int32_t new_value) {
    if (new_value == event.value) {
        return true;
    }
    if (event.value_is_word || event.value_length != 8) {
        return false;
    }
    write_hex_value(copy + event.value_offset, new_value);
    return true;
}

namespace {

line_role getevent_role(std::string_view line) {
    switch (classify_line(line)) {
        case line_kind::tuning: return line_role::tuning;
        case line_kind::event: return line_role::event;
        case line_kind::blank:
        case line_kind::comment:
        case line_kind::header: break;
    }
    return line_role::other;
}

}  // namespace

// Every line that is not a comment or a device header is read as an event,
// so no line is foreign.
const line_form getevent_form = {getevent_role,         parse_event_line, format_output, false, "",
                                 format_output_in_place};

}  // namespace replay
