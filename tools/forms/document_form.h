// What a recording form read as one document gives the shared document
// replay (replay_document in replay.cpp). A form is either read whole (the
// events of the document in replay order with where each value's text
// stands, then the document written back with the values the library
// changed) or streamed (each event handed over in document order as soon
// as it is read, and the document written back as it goes, so that memory
// does not grow with the document).
#ifndef QUILLON_REPLAY_FORMS_DOCUMENT_FORM_H
#define QUILLON_REPLAY_FORMS_DOCUMENT_FORM_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "forms/tuning_line.h"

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
    long line = 0;      // of the event, from 1, when the form tells it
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

// Where a streamed document's events and text go.
class document_sink {
public:
    virtual ~document_sink() = default;
    // The event, in document order; returns the value to write back.
    virtual int32_t on_event(const document_event& event) = 0;
    // The next piece of the document written back; false stops the replay
    // (a write error, already reported).
    virtual bool write(std::string_view text) = 0;
    // A device of the document, once its entry has been read; events
    // carry its number in `device` (from 0, in document order).
    virtual void on_device(const document_device& /*device*/) {}
};

enum class document_status { ok, bad_input, write_failed };

struct document_form {
    // Not null: this build cannot read the form, and the replay stops on
    // the first line with this message before reading the stream.
    const char* unavailable;

    // A form read whole. False with the line (from 1) and a description
    // of what is wrong.
    bool (*read_events)(const std::string& text, std::vector<document_event>& events,
                        std::vector<document_device>& devices, long& error_line,
                        std::string& error);
    // The document with each change written in; `changes` are in replay
    // order, and the writer may reorder them.
    std::string (*write_changes)(const std::string& text, std::vector<value_change>& changes);

    // A streamed form (the two above are null): reads the document from
    // `in` to its end. On bad input: the line (from 1) and what is wrong;
    // the events before it were handed over and the text before them
    // written. The replay reads a document twice, once to learn its
    // devices and once to replay it.
    document_status (*replay)(std::istream& in, document_sink& sink, long& error_line,
                              std::string& error);
};

}  // namespace replay

#endif
