// libinput record YAML: the document is read as a stream, each device's `events:`
// list is replayed in order (its `evdev:` frames of [SEC, USEC, TYPE, CODE,
// VALUE]; other entries, such as `libinput:`, are left alone), and the
// document comes out as it came in, byte for byte, with each value the
// library changed written in place of the old one. A build without libfyaml
// knows the form and refuses it.
#ifndef QUILLON_REPLAY_FORMS_LIBINPUT_YAML_H
#define QUILLON_REPLAY_FORMS_LIBINPUT_YAML_H

#include <cstddef>
#include <string_view>

#include "forms/document_form.h"

namespace replay {

// A first line "---", "%YAML", or a key of two or more letters, digits or
// '_' followed by ':' and a blank or the line's end ("version: 1").
inline bool libinput_yaml_opens(std::string_view line) {
    if (line.substr(0, 3) == "---" || line.substr(0, 5) == "%YAML") {
        return true;
    }
    const auto is_key_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    size_t key = 0;
    while (key < line.size() && is_key_char(line[key])) {
        ++key;
    }
    return key >= 2 && key < line.size() && line[key] == ':' &&
           (key + 1 == line.size() || line[key + 1] == ' ' || line[key + 1] == '\t' ||
            line[key + 1] == '\r');
}

extern const document_form libinput_yaml_form;

}  // namespace replay

#endif
