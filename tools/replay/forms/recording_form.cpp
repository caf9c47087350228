/*
 * Tells the format of a recording from its opening lines. detect_form goes through the text line
 * by line, passes over blank lines and has form_of_line judge those that start in the first
 * column, until one settles the form. No state is kept between calls, so a caller that has
 * gathered more text passes it again from the top.
 */
#include "recording_form.h"

namespace replay {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Needs a non-empty line, which detect_form ensures by skipping blank ones. "# EVEMU" has to be
// tested before the plain '#', which would pass it over as a comment.
recording_form form_of_line(std::string_view line) {
    if (starts_with(line, "# EVEMU")) {
        return recording_form::evemu;
    }
    if (line[0] == '#') {
        return recording_form::undecided;
    }
    if (line.size() >= 2 && line[1] == ':' &&
        std::string_view("NIPBALSE").find(line[0]) != std::string_view::npos &&
        (line.size() == 2 || is_blank(line[2]))) {
        return recording_form::evemu;
    }
    if (starts_with(line, "---") || starts_with(line, "%YAML")) {
        return recording_form::libinput_yaml;
    }
    // In "add device 1:" the key stops at the blank after "add", where no colon stands, so the
    // line falls through to getevent.
    size_t key = 0;
    while (key < line.size() && is_key_char(line[key])) {
        ++key;
    }
    if (key >= 2 && key < line.size() && line[key] == ':' &&
        (key + 1 == line.size() || is_blank(line[key + 1]))) {
        return recording_form::libinput_yaml;
    }
    return recording_form::getevent;
}

}  // namespace

recording_form detect_form(std::string_view text, bool complete) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            // A cut-off line could mislead: "E" may still grow into "E: 0.1" or into "EV_ABS".
            if (!complete) {
                return recording_form::undecided;
            }
            end = text.size();
        }
        std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        size_t first = 0;
        while (first < line.size() && is_blank(line[first])) {
            ++first;
        }
        if (first == line.size()) {
            continue;
        }
        // An indented first line is not evemu nor a YAML document's top.
        const recording_form form =
            first == 0 ? form_of_line(line) : (line[first] == '#' ? recording_form::undecided
                                                                  : recording_form::getevent);
        if (form != recording_form::undecided) {
            return form;
        }
    }
    return recording_form::undecided;
}

}  // namespace replay
