/*
 * Scans YAML one byte at a time to bound how long a flow collection may grow where a key may
 * stand. The feed step counts bytes and tracks quotes and comments, handing the rest to the
 * plain-text step, which opens and closes collections. State carries over between calls, so the
 * bytes must come in order with none left out.
 */
#include "forms/libinput_yaml_flow.h"

namespace replay {

bool held_flow_watch::feed(unsigned char c, long line) {
    // Counted before the mode is looked at, so quoted and commented bytes inside the collection
    // count too. Exactly 262144 bytes pass; one more fails.
    if (held_depth_ > 0 && ++held_bytes_ > held_flow_max_bytes) {
        return false;
    }
    switch (mode_) {
        case mode::double_quoted:
            mode_ = c == '\\' ? mode::escaped : c == '"' ? mode::plain : mode_;
            if (mode_ == mode::plain) {
                last_ = c;
                after_blank_ = false;
            }
            return true;
        case mode::escaped: mode_ = mode::double_quoted; return true;
        case mode::single_quoted: mode_ = c == '\'' ? mode::single_quote_end : mode_; return true;
        case mode::single_quote_end:
            if (c == '\'') {  // '' is a quote within the scalar
                mode_ = mode::single_quoted;
                return true;
            }
            // The quote before this byte closed the scalar, so this byte still has to go through
            // plain_byte.
            mode_ = mode::plain;
            last_ = '\'';
            after_blank_ = false;
            break;
        case mode::comment:
            if (c != '\n' && c != '\r') {
                return true;
            }
            mode_ = mode::plain;
            break;
        case mode::plain: break;
    }
    plain_byte(c, line);
    return true;
}

void held_flow_watch::plain_byte(unsigned char c, long line) {
    const bool blank = c == ' ' || c == '\t';
    const bool line_break = c == '\n' || c == '\r';
    const bool node_start = after_blank_ || last_ == '[' || last_ == '{' || last_ == ',';
    if (blank || line_break) {
        // A line break in block context starts over: what comes may be a key.
        if (line_break && open_.empty()) {
            last_ = '\n';
        }
        after_blank_ = true;
        in_property_ = false;
        return;
    }
    if (c == '#' && after_blank_) {
        mode_ = mode::comment;
        return;
    }
    if ((c == '"' || c == '\'') && node_start) {
        mode_ = c == '"' ? mode::double_quoted : mode::single_quoted;
        after_blank_ = false;
        return;
    }
    if ((c == '&' || c == '!') && node_start) {
        // An anchor or a tag before a node: what decides is what stood before it.
        in_property_ = true;
        after_blank_ = false;
        return;
    }
    if (in_property_) {
        after_blank_ = false;
        return;
    }
    // In block context a bracket inside a plain scalar, as in a[0], opens nothing; within a flow
    // collection it does.
    const bool flow = !open_.empty();
    if ((c == '[' || c == '{') && (node_start || flow)) {
        const unsigned char before = last_;  // an anchor or tag between leaves it as it was
        if (open_.size() < 256) {
            open_.push_back(static_cast<char>(c));
            if (held_depth_ == 0 && before != ':') {
                held_depth_ = open_.size();
                held_bytes_ = 1;
                held_line_ = line;
            }
        }
    } else if ((c == ']' || c == '}') && flow) {
        open_.pop_back();
        // Only the held collection's own end releases it: in "- [a, [b]]" the depth held is 1, the
        // inner bracket leaves 1 open, the outer 0.
        if (open_.size() < held_depth_) {
            held_depth_ = 0;
        }
    }
    last_ = c;
    after_blank_ = false;
}

}  // namespace replay
