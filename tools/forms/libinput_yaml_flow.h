// Where libfyaml's parser would hold a flow collection whole. A flow
// collection that stands where a key may stand (an entry of a block or flow
// sequence, a mapping's key) might turn out to be an implicit key, so the
// parser keeps every token of it (about a hundred bytes of memory per byte
// of text) until it has seen what follows its end. One that is a value,
// after a ':', is streamed. The watch follows the text byte by byte (quotes
// and comments told apart, block scalars not) and says when such a held
// collection grows longer than a fixed window, so that memory stays bounded.
#ifndef QUILLON_REPLAY_FORMS_LIBINPUT_YAML_FLOW_H
#define QUILLON_REPLAY_FORMS_LIBINPUT_YAML_FLOW_H

#include <cstddef>
#include <vector>

namespace replay {

// The longest held flow collection taken.
constexpr size_t held_flow_max_bytes = size_t{256} << 10;

class held_flow_watch {
public:
    // The next byte of the text, on line `line` (from 1); false once a held
    // collection is longer than the window.
    bool feed(unsigned char c, long line);
    // Where the collection that grew too long starts.
    long held_line() const { return held_line_; }

private:
    enum class mode { plain, double_quoted, escaped, single_quoted, single_quote_end, comment };
    void plain_byte(unsigned char c, long line);

    mode mode_ = mode::plain;
    std::vector<char> open_;  // the flow collections open, innermost last
    size_t held_depth_ = 0;   // 0: none held; else the depth of the held one
    size_t held_bytes_ = 0;
    long held_line_ = 0;
    bool after_blank_ = true;    // the last byte was a blank or a line break (or none)
    unsigned char last_ = '\n';  // the last significant byte outside quotes and comments
    bool in_property_ = false;   // within an anchor (&) or tag (!)
};

}  // namespace replay

#endif
