/*
 * Reads evemu recordings line by line and writes them back with only changed values replaced.
 * evemu_role sorts the lines; an event line is split into fields, checked, and only then decoded
 * by libevemu, with the microseconds worked out here instead. The value's offset and length
 * recorded while parsing let write_evemu_event replace that one token and leave the spacing and
 * any comment as they were. evemu_form bundles these functions for the code that handles line
 * forms.
 */
#include "forms/evemu.h"

#include <evemu.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "forms/numbers.h"

namespace replay {
namespace {

// Carriage return counts as a blank, so a line ending in CRLF passes the check for text after the
// value.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Views into the caller's line, valid only as long as its text is.
struct fields {
    std::string_view sec, usec, type, code, value;
    size_t value_offset = 0;
};

// Splits and checks the fields, so that libevemu only ever sees a line it
// reads completely.
bool split(std::string_view line, fields& f, std::string& error) {
    size_t pos = 2;  // after "E:"
    std::string_view tokens[4];
    size_t value_offset = 0;
    for (int i = 0; i < 4; ++i) {
        while (pos < line.size() && is_blank(line[pos])) {
            ++pos;
        }
        const size_t begin = pos;
        while (pos < line.size() && !is_blank(line[pos])) {
            ++pos;
        }
        if (begin == pos) {
            // `i` is how many fields were found before the line ran out: "E: 0.000001 0003 0035"
            // reports 3 of 4.
            error = "truncated evemu event line: " + std::to_string(i) + " of 4 fields";
            return false;
        }
        tokens[i] = line.substr(begin, pos - begin);
        // Overwritten on each turn, so after the loop it is the fourth token's start: 22 in "E:
        // 0.000001 0003 0035 0361".
        value_offset = begin;
    }
    // What follows the value: blanks, and a comment.
    size_t rest = pos;
    while (rest < line.size() && is_blank(line[rest])) {
        ++rest;
    }
    // A comment needs a blank before it; in "0361#x" the mark belongs to the value token, which
    // check() then refuses.
    if (rest < line.size() && line[rest] != '#') {
        error = "text after the value: " + quoted(line.substr(rest));
        return false;
    }
    const size_t dot = tokens[0].find('.');
    if (dot == std::string_view::npos) {
        error = "bad time " + quoted(tokens[0]) + ": want SECONDS.MICROSECONDS";
        return false;
    }
    f.sec = tokens[0].substr(0, dot);
    f.usec = tokens[0].substr(dot + 1);
    f.type = tokens[1];
    f.code = tokens[2];
    f.value = tokens[3];
    f.value_offset = value_offset;
    return true;
}

bool check(const fields& f, std::string& error) {
    // An empty text fails, so both ".5" and "5." are refused as times.
    const auto digits = [](std::string_view text) {
        if (text.empty()) {
            return false;
        }
        for (char c : text) {
            if (!is_digit(c)) {
                return false;
            }
        }
        return true;
    };
    int32_t sec = 0;
    if (!digits(f.sec) || parse_int32(f.sec, sec) != number_status::ok) {
        error = "bad time seconds " + quoted(f.sec);
        return false;
    }
    // A seventh digit would be ignored by the loop that builds the microseconds, so it is refused
    // here.
    if (!digits(f.usec) || f.usec.size() > 6) {
        error = "bad time microseconds " + quoted(f.usec) + ": want one to six digits";
        return false;
    }
    uint32_t number = 0;
    // The length is tested on its own, so even leading zeros count: "00003" is refused.
    if (f.type.size() > 4 || parse_hex(f.type, 16, number) != number_status::ok) {
        error = "bad type " + quoted(f.type) + ": want four hexadecimal digits";
        return false;
    }
    if (f.code.size() > 4 || parse_hex(f.code, 16, number) != number_status::ok) {
        error = "bad code " + quoted(f.code) + ": want four hexadecimal digits";
        return false;
    }
    int32_t value = 0;
    // Reading the first character is sound because split() never yields an empty token. A lone "-"
    // leaves nothing and fails the digit test, as does "+5".
    const std::string_view unsigned_part = f.value[0] == '-' ? f.value.substr(1) : f.value;
    if (!digits(unsigned_part)) {
        error = "bad value " + quoted(f.value) + ": want a decimal integer";
        return false;
    }
    if (parse_int32(f.value, value) != number_status::ok) {
        error = "value " + quoted(f.value) + " out of the 32-bit range";
        return false;
    }
    return true;
}

}  // namespace

bool parse_evemu_event_line(std::string_view line, event_line& event, std::string& error) {
    fields f;
    if (!split(line, f, error) || !check(f, error)) {
        return false;
    }
    // libevemu reads the event from a stream: the line with its line feed.
    std::string text(line);
    text += '\n';
    // The stream reads straight from `text`, which therefore has to outlive it.
    std::FILE* stream = fmemopen(&text[0], text.size(), "r");
    if (stream == nullptr) {
        error = std::string("cannot read the line: ") + std::strerror(errno);
        return false;
    }
    struct input_event ev;
    std::memset(&ev, 0, sizeof ev);
    const int read = evemu_read_event(stream, &ev);
    std::fclose(stream);
    if (read <= 0) {
        error = "not an evemu event line";
        return false;
    }
    event.sec = static_cast<int32_t>(ev.input_event_sec);
    // libevemu takes the digits after the point as a count of
    // microseconds ("1.5" as 1.000005 s); evemu writes six digits, and a
    // shorter fraction is read as the decimal fraction getevent's is.
    int32_t micros = 0;
    // Missing digits count as zeros on the right: "5" becomes 500000, "25" becomes 250000 and
    // "000005" stays 5.
    for (size_t d = 0; d < 6; ++d) {
        micros = micros * 10 + (d < f.usec.size() ? f.usec[d] - '0' : 0);
    }
    event.usec = micros;
    event.type = ev.type;
    event.code = ev.code;
    event.value = ev.value;
    // Offsets count from the start of the original line; the added line feed comes after them and
    // shifts nothing.
    event.value_offset = f.value_offset;
    event.value_length = f.value.size();
    event.value_is_word = false;
    return true;
}

std::string evemu_value_text(int32_t value) {
    // The width includes the sign: -1 gives "-001", 7 gives "0007", and 12345 is written in full.
    // The longest result, "-2147483648", takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%04d", value);
    return text;
}

namespace {

line_role evemu_role(std::string_view line) {
    const size_t i = first_non_blank(line);
    if (i == line.size()) {
        return line_role::other;
    }
    if (line[i] == '#') {
        return is_tuning_mark(line, i) ? line_role::tuning : line_role::other;
    }
    // Device and event letters count only in the first column; an indented "E:" line is foreign.
    if (i == 0 && line.size() >= 2 && line[1] == ':') {
        if (line[0] == 'E') {
            return line_role::event;
        }
        // Name, id, properties, bit masks, axes, LEDs and switches of the device.
        if (std::string_view("NIPBALS").find(line[0]) != std::string_view::npos) {
            return line_role::other;
        }
    }
    return line_role::foreign;
}

void write_evemu_event(std::string_view line, const event_line& event, int32_t new_value,
                       std::string& out) {
    out.assign(line.data(), line.size());
    // An unchanged value keeps its original spelling, so "361" is not rewritten as "0361".
    if (new_value != event.value) {
        out.replace(event.value_offset, event.value_length, evemu_value_text(new_value));
    }
}

}  // namespace

bool evemu_opens(std::string_view line) {
    if (line.substr(0, 7) == "# EVEMU") {
        return true;
    }
    // Stricter than evemu_role about what follows the colon: "E: 0.1" opens a recording, "E:0.1"
    // does not.
    return line.size() >= 2 && line[1] == ':' &&
           std::string_view("NIPBALSE").find(line[0]) != std::string_view::npos &&
           (line.size() == 2 || is_blank(line[2]));
}

// A new value can change the line's length, as from 0361 to 12345, so unlike getevent_form this
// one names no in-place writer.
const line_form evemu_form = {evemu_role, parse_evemu_event_line, write_evemu_event, true,
                              "not a line of an evemu recording: "};

}  // namespace replay
