// What a line-based recording form gives the shared line loop
// (replay_lines in replay.cpp): what each line is, the event an event line
// holds, and the event line written back with the value the library left.
// A form's reader and writer stay in its own file; the loop, the tuning
// calls and the messages are the same for every form.
//
// Nothing here brings in the library's input_event: a form may read its
// lines with a library whose headers bring the kernel's.
#ifndef QUILLON_REPLAY_FORMS_LINE_FORM_H
#define QUILLON_REPLAY_FORMS_LINE_FORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace replay {

// One event of an event line, and where its value stands in the line.
struct event_line {
    int32_t sec;
    int32_t usec;
    uint16_t type;
    uint16_t code;
    int32_t value;
    size_t value_offset;
    size_t value_length;
    // The value was written as a word (DOWN) rather than as a number.
    bool value_is_word;
    // The device path the line names ("/dev/input/event2", without its
    // colon); length 0 when it names none.
    size_t device_offset = 0;
    size_t device_length = 0;
};

enum class line_role : uint8_t {
    other,    // not an event: written out as it came in, or left out (see below)
    tuning,   // "#!": a call of a tuning entry point
    event,    // read with read_event, written with write_event
    foreign,  // no line of this form: the replay stops with `foreign_message`
};

// Where the line's first character other than a blank, tab or carriage
// return stands; line.size() when there is none.
inline size_t first_non_blank(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
        ++i;
    }
    return i;
}

// A comment whose first characters are "#!" calls a tuning entry point, in
// every line-based form; `first` is where its '#' stands.
inline bool is_tuning_mark(std::string_view line, size_t first) {
    return first + 1 < line.size() && line[first] == '#' && line[first + 1] == '!';
}

struct line_form {
    // The line without its line feed; a carriage return is part of it.
    line_role (*classify)(std::string_view line);
    // False with a description of what is wrong.
    bool (*read_event)(std::string_view line, event_line& event, std::string& error);
    // The line as it came in, but for the value token when `new_value`
    // differs from the event's: into `out`, which is reused from line to line.
    void (*write_event)(std::string_view line, const event_line& event, int32_t new_value,
                        std::string& out);
    // Whether the lines that are not events (other and tuning) are written
    // out; a form whose output holds its events alone leaves them out.
    bool keeps_other_lines;
    // The message for a foreign line, before the quoted line.
    const char* foreign_message;
    // `copy` (a copy of the line) as write_event would write it, where the
    // new value takes the bytes of the old: true, or false with `copy`
    // unchanged and write_event to call. Null for a form without it.
    bool (*write_value_in_place)(char* copy, const event_line& event, int32_t new_value) = nullptr;
};

}  // namespace replay

#endif
