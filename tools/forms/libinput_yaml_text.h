// The text of a libinput record YAML document while it is replayed: kept
// from the last place that can no longer change, handed to the parser as it
// asks, and written back with the values the library changed. Where the
// number of digits of a changed value differs, the blanks before the value
// give or take the difference, so that the columns stay aligned (a line's
// indentation only takes).
#ifndef QUILLON_REPLAY_FORMS_LIBINPUT_YAML_TEXT_H
#define QUILLON_REPLAY_FORMS_LIBINPUT_YAML_TEXT_H

#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "forms/document_form.h"
#include "forms/libinput_yaml_flow.h"

namespace replay {

// The longest document read: the parser counts lines and columns in an int.
constexpr unsigned long long yaml_text_max_bytes = INT_MAX;

// `text` (the document from `base` on) with each change written in;
// `changes` lie in it, in document order.
std::string spliced(const std::string& text, size_t base, const std::vector<value_change>& changes);

// The document's bytes as the parser reads them, kept from `base()` on
// until they are written out, and where a parser's line and column stand
// in them.
class kept_text {
public:
    explicit kept_text(std::istream& in) : in_(in) {}

    size_t base() const { return base_; }
    const std::string& text() const { return text_; }
    bool too_large() const { return too_large_; }
    // The parser has read up to a byte that is not valid UTF-8, a
    // character YAML does not allow, an indicator it cannot recover from
    // after a tab (below), the '!' of a line starting with '#!' (a
    // tuning line of the line forms), or the byte past the window of a
    // flow collection the parser would hold whole (libinput_yaml_flow.h),
    // and was given the text before it only.
    // `bad_line()` is its line, from 1, and `bad_what()` what is wrong.
    bool bad_text() const { return reached_bad_; }
    long bad_line() const { return bad_line_; }
    const std::string& bad_what() const { return bad_what_; }
    // Forgets what lies before `pos`.
    void drop_before(size_t pos) {
        text_.erase(0, pos - base_);
        base_ = pos;
    }
    // For the parser: the next bytes of the stream.
    static ssize_t read(void* self, void* buffer, size_t count);
    // Reads the rest of the stream into the kept text.
    void read_to_end();
    // Where the last place looked up stands.
    size_t last_offset() const { return pos_; }
    // The byte offset of a line and column (from 0, in characters) the
    // parser gives; they only move forward. False when the place is not in
    // the text read.
    bool offset_of(int line, int column, size_t& offset);

private:
    std::istream& in_;
    std::string text_;
    size_t base_ = 0;
    bool too_large_ = false;
    // Reads the next chunk of the stream into `ready_`, checked; false at
    // its end or at a bad byte.
    bool fill();
    // The bytes checked and not yet handed to the parser, from
    // `ready_offset_` on; the start of a character that a chunk's end cut
    // off, until the rest comes; the line breaks checked.
    std::string ready_;
    size_t ready_offset_ = 0;
    std::string pending_;
    bool at_end_ = false;
    bool after_cr_ = false;
    held_flow_watch held_flow_;
    bool at_line_start_ = true;
    bool hash_at_line_start_ = false;  // the last byte was a '#' starting its line
    long lines_ = 0;
    long bad_line_ = 0;
    bool reached_bad_ = false;
    std::string bad_what_;
    // libfyaml's parser frees one of its records twice when, with a
    // complex key ('?') open in block context, the blanks after a ':' hold
    // a tab and an indicator follows them ('?', ':', '|', '>', or '-' and a
    // blank): it reports "cannot use tab for indentation of block entry",
    // and destroying the parser then writes through a freed pointer. The
    // parser is never given that indicator. Quotes and comments are not
    // told apart here, so the check errs on the side of refusing: the
    // indicator after a ':', blanks with a tab among them, anywhere after
    // the first '?' and blank of the document (or its '-' whatever
    // follows). A recording holds neither complex keys nor tabs.
    bool tab_before_indicator(char c);
    bool after_question_ = false;
    bool saw_question_ = false;
    bool after_colon_ = false;      // since the last ':', only blanks
    bool tab_after_colon_ = false;  // and a tab among them
    // The last place looked up.
    size_t pos_ = 0;
    int line_ = 0;
    int column_ = 0;
};

}  // namespace replay

#endif
