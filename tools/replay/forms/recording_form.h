// Which kind of recording a stream holds, told from its first lines.
#ifndef QUILLON_REPLAY_RECORDING_FORM_H
#define QUILLON_REPLAY_RECORDING_FORM_H

#include <string_view>

namespace replay {

enum class recording_form {
    undecided,      // nothing but blank and comment lines so far
    getevent,       // getevent -t / -lt lines
    evemu,          // evemu-record: "E: SEC.USEC TYPE CODE VALUE" lines and the device header
    libinput_yaml,  // libinput record: a YAML document with the events of each device
};

// Looks at the first line of `text` that is neither blank nor a comment.
// A comment "# EVEMU ..." (the first line evemu-record writes), or a line
// "N:", "I:", "P:", "B:", "A:", "L:", "S:" or "E:" followed by a blank, is
// evemu; "---", "%YAML" or a key of two or more letters, digits or '_'
// followed by ':' ("version: 1") is YAML; anything else is getevent.
// `complete` tells that `text` is the whole stream: a last line without a
// line feed counts only then. undecided when no such line is in `text`.
recording_form detect_form(std::string_view text, bool complete);

}  // namespace replay

#endif
