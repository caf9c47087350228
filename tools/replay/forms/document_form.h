// What a recording form read whole gives the shared document replay
// (replay_document in replay.cpp): the events of the document in replay
// order with where each value's text stands, and the document written back
// with the values the library changed.
#ifndef QUILLON_REPLAY_FORMS_DOCUMENT_FORM_H
#define QUILLON_REPLAY_FORMS_DOCUMENT_FORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tuning_line.h"

namespace replay {

struct document_event {
    int32_t sec;
    int32_t usec;
    uint16_t type;
    uint16_t code;
    int32_t value;
    size_t value_pos;     // where the value's text begins in the document
    size_t value_length;  // its length
    // What the recording says the device left in the value, for the
    // figures (a capture of the device's log shows it); without it the
    // figures take the replay's value.
    bool has_output = false;
    int32_t output = 0;
    // A call of setQuillonLogEnable or setZephyrLevel (call_kind) with
    // call_number at this place instead of an event.
    bool is_call = false;
    tuning_kind call_kind = tuning_kind::log_enable;
    int32_t call_number = 0;
    size_t device = 0;  // which of the document's devices it belongs to
};

// A device of the document, in its order.
struct document_device {
    std::string node;  // "/dev/input/event7"
    std::string name;
};

// A value the library changed, at its event's place.
struct value_change {
    size_t pos;
    size_t length;
    int32_t value;
};

struct document_form {
    // Not null: this build cannot read the form, and the replay stops on
    // the first line with this message before reading the stream.
    const char* unavailable;
    // False with the line (from 1) and a description of what is wrong.
    bool (*read_events)(const std::string& text, std::vector<document_event>& events,
                        std::vector<document_device>& devices, long& error_line,
                        std::string& error);
    // The document with each change written in; `changes` are in replay
    // order, and the writer may reorder them.
    std::string (*write_changes)(const std::string& text, std::vector<value_change>& changes);
};

}  // namespace replay

#endif
