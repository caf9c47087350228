// The recording forms quillon-replay reads, in one table, and which of them
// a stream holds, told from its first lines. A form is one file (or pair)
// holding its reader and writer and its rule for a first line, and one
// entry here.
#ifndef QUILLON_REPLAY_FORMS_RECORDING_FORM_H
#define QUILLON_REPLAY_FORMS_RECORDING_FORM_H

#include <string_view>

#include "forms/document_form.h"
#include "forms/line_form.h"

namespace replay {

enum class recording_form {
    undecided,      // nothing but blank and comment lines so far
    getevent,       // getevent -t / -lt lines
    evemu,          // evemu-record: "E: SEC.USEC TYPE CODE VALUE" lines and the device header
    libinput_yaml,  // libinput record: a YAML document with the events of each device
    logcat,         // adb logcat capture of the library's messages
};

struct form_entry {
    recording_form form;
    // Whether the first line of a stream that is neither blank nor
    // indented is this form's; null for the form of every other line.
    bool (*opens)(std::string_view line);
    // A line-based form goes through the shared line loop; any other is
    // read whole.
    const line_form* lines;
    const document_form* document;
};

// The entry of a form that detect_form can tell (not undecided).
const form_entry& form_entry_of(recording_form form);

// Looks at the first line of `text` that is neither blank nor a comment,
// or at a comment a form claims (evemu-record's "# EVEMU ..."), and asks
// the forms in turn; getevent takes what none claims, and an indented line.
// `complete` tells that `text` is the whole stream: a last line without a
// line feed counts only then. undecided when no such line is in `text`.
recording_form detect_form(std::string_view text, bool complete);

}  // namespace replay

#endif
