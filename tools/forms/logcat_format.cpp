/*
 * Renders a log entry as the text logcat prints for it, in a style read from words such as
 * "threadtime,usec,uid". parse_logcat_style turns the words into one base form plus modifier
 * flags. append_logcat_entry then has frame build the strings that stand before and after the
 * text, and repeats them around each line of it, except in the long form, where one header covers
 * the whole text. Nothing is kept between calls: output is only appended to the caller's string.
 */
#include "forms/logcat_format.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace replay {
namespace {

// Android's log priorities, from verbose (2) to silent (8). An unknown number still gives one
// character, so the columns after it keep their place.
char priority_letter(int priority) {
    switch (priority) {
        case 2: return 'V';
        case 3: return 'D';
        case 4: return 'I';
        case 5: return 'W';
        case 6: return 'E';
        case 7: return 'F';
        case 8: return 'S';
        default: return '?';
    }
}

// The 256-colour code logcat's colour modifier gives each priority.
int priority_colour(int priority) {
    switch (priority) {
        case 3: return 75;
        case 4: return 40;
        case 5: return 166;
        case 6:
        case 7: return 196;
        default: return 231;
    }
}

// Monotonic wins over epoch, and nsec over usec, when both flags are set. With monotonic alone, 5
// s and 7000000 ns give "     5.007".
std::string time_stamp(const logcat_style& style, const logcat_entry& e) {
    // Each length below is used unchecked as offset and string size, so the buffer must hold the
    // longest stamp: at most 20 characters of a 64-bit number and 12 of fraction fit easily.
    char text[96];
    size_t n = 0;
    if (style.monotonic) {
        n = static_cast<size_t>(std::snprintf(text, sizeof text, "%6" PRId64, e.sec));
    } else if (style.epoch) {
        n = static_cast<size_t>(std::snprintf(text, sizeof text, "%19" PRId64, e.sec));
    } else {
        const std::time_t sec = static_cast<std::time_t>(e.sec);
        std::tm parts{};
        // UTC, whatever the time zone of the machine running this, which is why the zone modifier
        // can append a fixed +0000.
        gmtime_r(&sec, &parts);
        n = std::strftime(text, sizeof text, style.year ? "%Y-%m-%d %H:%M:%S" : "%m-%d %H:%M:%S",
                          &parts);
    }
    if (style.nsec) {
        n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, ".%09d", e.nsec));
    } else if (style.usec) {
        // The division cuts and doesn't round: 999999999 ns shows as .999999, so the fraction
        // never has to carry into the seconds already written.
        n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, ".%06d", e.nsec / 1000));
    } else {
        n += static_cast<size_t>(
            std::snprintf(text + n, sizeof text - n, ".%03d", e.nsec / 1000000));
    }
    std::string stamp(text, n);
    if (style.zone && !style.epoch && !style.monotonic) {
        stamp += " +0000";
    }
    return stamp;
}

// Declared apart from its definition because GCC takes this attribute on a declaration only; it
// has the compiler check the arguments against the format.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not what it wrote, so a longer result is clamped to
    // the 511 characters that were stored; a formatting error gives an empty string.
    return n < 0 ? std::string()
                 : std::string(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n)
                                                                          : sizeof text - 1);
}

// What comes before each line of the text, and after it.
void frame(const logcat_style& style, const logcat_entry& e, std::string& before,
           std::string& after) {
    using form = logcat_style::form;
    const char p = priority_letter(e.priority);
    const std::string tag(e.tag);
    // Points into the local copy above, which gives %s its terminating NUL.
    const char* t = tag.c_str();
    // The widths are minimums: priority 3, tag "Quillon" and pid 1234 give "D/Quillon ( 1234): "
    // in the brief form, while longer tags and numbers push the rest right.
    switch (style.base) {
        case form::brief:
            before = style.uid ? formatted("%c/%-8s(%5d:%5d): ", p, t, e.uid, e.pid)
                               : formatted("%c/%-8s(%5d): ", p, t, e.pid);
            break;
        case form::process:
            before = style.uid ? formatted("%c(%5d:%5d) ", p, e.uid, e.pid)
                               : formatted("%c(%5d) ", p, e.pid);
            // This form shows the tag behind the text, so it can't be part of `before`.
            after = "  (" + tag + ")";
            break;
        case form::tag: before = formatted("%c/%-8s: ", p, t); break;
        case form::thread:
            before = style.uid ? formatted("%c(%5d:%5d:%5d) ", p, e.uid, e.pid, e.tid)
                               : formatted("%c(%5d:%5d) ", p, e.pid, e.tid);
            break;
        case form::raw: break;
        case form::time:
            before = time_stamp(style, e) +
                     (style.uid ? formatted(" %c/%-8s(%5d:%5d): ", p, t, e.uid, e.pid)
                                : formatted(" %c/%-8s(%5d): ", p, t, e.pid));
            break;
        case form::threadtime:
            before = time_stamp(style, e) +
                     (style.uid ? formatted(" %5d %5d %5d %c %-8s: ", e.uid, e.pid, e.tid, p, t)
                                : formatted(" %5d %5d %c %-8s: ", e.pid, e.tid, p, t));
            break;
        case form::long_form:
            before = "[ " + time_stamp(style, e) +
                     (style.uid ? formatted(" %5d:%5d:%5d %c/%-8s ]\n", e.uid, e.pid, e.tid, p, t)
                                : formatted(" %5d:%5d %c/%-8s ]\n", e.pid, e.tid, p, t));
            // Together with the line feed append_logcat_entry adds, this leaves a blank line
            // between long entries.
            after = "\n";
            break;
    }
    // Done after the switch so that every form is coloured, raw included. The reset goes in front
    // of `after`, so the process form's trailing tag stays uncoloured.
    if (style.color) {
        before = formatted("\x1b[38;5;%dm", priority_colour(e.priority)) + before;
        after = "\x1b[0m" + after;
    }
}

// The text as the printable modifier shows it: control characters and
// bytes outside ASCII as escapes, a backslash doubled; the tab and DEL stay.
void append_printable(std::string_view text, std::string& out) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would print with leading FFs;
        // the cast makes 0xE9 come out as \xE9.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\a': out += "\\a"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\v': out += "\\v"; continue;
            case '\r': out += "\\r"; continue;
            // Without its own case the tab (0x09) would fall through to the range test and be
            // escaped.
            case '\t': out += c; continue;
            default: break;
        }
        if (byte < 0x20 || byte >= 0x80) {
            out += formatted("\\x%02X", byte);
        } else {
            out += c;
        }
    }
}

void append_text(const logcat_style& style, std::string_view text, std::string& out) {
    if (style.printable) {
        append_printable(text, out);
    } else {
        out.append(text.data(), text.size());
    }
}

// A form word replaces the base, so the last one given wins; modifiers add up and can't be
// switched off. An unknown word returns false and leaves the style as it was.
bool set_word(std::string_view word, logcat_style& style) {
    using form = logcat_style::form;
    static const struct {
        const char* name;
        form base;
    } forms[] = {
        {"brief", form::brief},           {"process", form::process}, {"tag", form::tag},
        {"thread", form::thread},         {"raw", form::raw},         {"time", form::time},
        {"threadtime", form::threadtime}, {"long", form::long_form},
    };
    for (const auto& f : forms) {
        if (word == f.name) {
            style.base = f.base;
            return true;
        }
    }
    static const struct {
        const char* name;
        bool logcat_style::*flag;
    } modifiers[] = {
        {"color", &logcat_style::color}, {"usec", &logcat_style::usec},
        {"nsec", &logcat_style::nsec},   {"printable", &logcat_style::printable},
        {"year", &logcat_style::year},   {"zone", &logcat_style::zone},
        {"epoch", &logcat_style::epoch}, {"monotonic", &logcat_style::monotonic},
        {"uid", &logcat_style::uid},
    };
    for (const auto& m : modifiers) {
        if (word == m.name) {
            style.*m.flag = true;
            return true;
        }
    }
    return false;
}

}  // namespace

bool parse_logcat_style(std::string_view words, logcat_style& style, std::string& error) {
    // Starts from the defaults, so nothing of the caller's earlier style survives, and modifiers
    // alone keep the default form. After a failure the style holds the words before the bad one.
    style = logcat_style();
    if (words.empty()) {
        error = "no form given";
        return false;
    }
    for (;;) {
        const size_t comma = words.find(',');
        // Without a comma, substr takes the rest. "time,usec" gives "time", then "usec"; a
        // trailing or doubled comma gives an empty word, which is refused.
        const std::string_view word = words.substr(0, comma);
        if (!set_word(word, style)) {
            error = "'" + std::string(word) +
                    "' is no logcat form (brief, process, tag, thread, raw, time, threadtime, "
                    "long) nor modifier (color, usec, nsec, printable, year, zone, epoch, "
                    "monotonic, uid)";
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        words.remove_prefix(comma + 1);
    }
}

void append_logcat_entry(const logcat_style& style, const logcat_entry& entry, std::string& out) {
    std::string before;
    std::string after;
    frame(style, entry, before, after);
    if (style.base == logcat_style::form::long_form) {
        out += before;
        append_text(style, entry.text, out);
        out += after;
        out += '\n';
        return;
    }
    // One line per line of the text; a newline ending the text ends its
    // last line.
    std::string_view text = entry.text;
    // Only one newline is dropped: "a\n" prints one line, "a\n\n" prints a second, empty one. An
    // empty text still prints its frame once.
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    for (;;) {
        const size_t newline = text.find('\n');
        out += before;
        // The text is split before it is escaped, so the printable modifier never sees the line
        // feeds between lines.
        append_text(style, text.substr(0, newline), out);
        out += after;
        out += '\n';
        if (newline == std::string_view::npos) {
            return;
        }
        text.remove_prefix(newline + 1);
    }
}

}  // namespace replay
