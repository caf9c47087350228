// What a recording form read as one document gives the shared document
// replay (replay_document in replay.cpp): the document is read as a
// stream, each event handed over in document order with where its value
// stands as soon as it is read, and the document written back as it goes,
// with each value the library changed in place of the old one. Memory does
// not grow with the document.
#ifndef QUILLON_REPLAY_FORMS_DOCUMENT_FORM_H
#define QUILLON_REPLAY_FORMS_DOCUMENT_FORM_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace replay {

struct document_event {
    int32_t sec;
    int32_t usec;
    uint16_t type;
    uint16_t code;
    int32_t value;
    size_t value_pos;     // where the value's text begins in the document
    size_t value_length;  // its length
    long line;            // of the event, from 1
};

// Where a document's events and text go.
class document_sink {
public:
    virtual ~document_sink() = default;
    // The event, in document order; returns the value to write back.
    virtual int32_t on_event(const document_event& event) = 0;
    // The next piece of the document written back; false stops the replay
    // (a write error, already reported).
    virtual bool write(std::string_view text) = 0;
};

enum class document_status { ok, bad_input, write_failed };

struct document_form {
    // Not null: this build cannot read the form, and the replay stops on
    // the first line with this message before reading the stream.
    const char* unavailable;
    // Reads the document from `in` to its end. On bad input: the line (from
    // 1) and what is wrong; the events before it were handed over and the
    // text before them written.
    document_status (*replay)(std::istream& in, document_sink& sink, long& error_line,
                              std::string& error);
};

}  // namespace replay

#endif
