#include "forms/libinput_yaml_text.h"

#include <algorithm>
#include <cstdio>

namespace replay {
namespace {

bool is_pad(char c) {
    return c == ' ';
}

// The length of the valid UTF-8 character at `s[0]` (of `n` bytes), 0 when
// it is not valid (overlong, a surrogate, past U+10FFFF, a stray
// continuation byte), -1 when `n` bytes are a valid start of one.
int utf8_length(const unsigned char* s, size_t n) {
    const unsigned char c = s[0];
    if (c < 0x80) {
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if (static_cast<size_t>(k) >= n) {
            return -1;
        }
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (s[k] < lo || s[k] > hi) {
            return 0;
        }
    }
    return length;
}

// Whether YAML allows the character of `length` bytes at `s` in a stream:
// tab, the line breaks, and the printable ones. libfyaml's parser is not
// safe on all it refuses: a NUL byte where it looks for a value can make
// its clean-up read a bad pointer.
bool yaml_allows(const unsigned char* s, int length, uint32_t& code) {
    code = s[0];
    if (length > 1) {
        code &= 0x7Fu >> length;
        for (int k = 1; k < length; ++k) {
            code = (code << 6) | (s[k] & 0x3Fu);
        }
    }
    if (code < 0x20) {
        return code == '\t' || code == '\n' || code == '\r';
    }
    if (code >= 0x7F && code < 0xA0) {
        return code == 0x85;
    }
    return code != 0xFFFE && code != 0xFFFF;
}

}  // namespace

std::string spliced(const std::string& text, size_t base,
                    const std::vector<value_change>& changes) {
    std::string out;
    out.reserve(text.size() + changes.size());
    size_t copied = 0;
    for (const value_change& change : changes) {
        const size_t pos = change.pos - base;
        size_t begin = pos;
        std::string text_in = std::to_string(change.value);
        if (text_in.size() > change.length) {
            // Take the extra width from the padding before the value, but
            // keep one blank after whatever stands before it (a comma, a
            // dash, a key's colon, an anchor, or a tag, which the parser
            // lets end in a bracket), which the blank ends.
            size_t pad = 0;
            while (begin - pad > copied && is_pad(text[begin - pad - 1])) {
                ++pad;
            }
            const char before = begin - pad > 0 ? text[begin - pad - 1] : '\n';
            // Blanks that begin a line are its indentation, which tells
            // where the line belongs (a flow sequence's next line must stand
            // right of its block): they stay as they are.
            const bool indentation = before == '\n' || before == '\r';
            const size_t usable = indentation || pad == 0 ? 0 : pad - 1;
            begin -= std::min(usable, text_in.size() - change.length);
        } else if (text_in.size() < change.length) {
            text_in.insert(0, change.length - text_in.size(), ' ');
        }
        out.append(text, copied, begin - copied);
        out += text_in;
        copied = pos + change.length;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

bool kept_text::tab_before_indicator(char c) {
    const bool after_tab = after_colon_ && tab_after_colon_ && saw_question_;
    // A '?' and a blank, a line break, or what may be one.
    saw_question_ =
        saw_question_ ||
        (after_question_ && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || (c & 0x80) != 0));
    after_question_ = c == '?';
    if (after_colon_ && (c == ' ' || c == '\t')) {
        tab_after_colon_ = tab_after_colon_ || c == '\t';
        return false;
    }
    after_colon_ = c == ':';
    tab_after_colon_ = false;
    return after_tab && (c == '?' || c == ':' || c == '|' || c == '>' || c == '-');
}

bool kept_text::fill() {
    if (bad_line_ > 0 || at_end_) {
        return false;
    }
    char chunk[16 * 1024];
    in_.read(chunk, sizeof chunk);
    const std::streamsize got = in_.gcount();
    if (got < static_cast<std::streamsize>(sizeof chunk)) {
        at_end_ = true;
    }
    // The held-back start of a character comes first.
    std::string bytes = std::move(pending_);
    pending_.clear();
    bytes.append(chunk, static_cast<size_t>(got > 0 ? got : 0));
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t total = bytes.size();
    size_t valid = 0;
    while (valid < total) {
        const int length = utf8_length(s + valid, total - valid);
        if (length < 0 && !at_end_) {
            // The rest of the character comes with the next read.
            pending_.assign(bytes, valid, std::string::npos);
            break;
        }
        uint32_t code = 0;
        if (length <= 0) {
            bad_what_ = "not valid UTF-8";
        } else if (!yaml_allows(s + valid, length, code)) {
            char what[64];
            std::snprintf(what, sizeof what, "a character YAML does not allow (U+%04X)",
                          static_cast<unsigned>(code));
            bad_what_ = what;
        }
        if (bad_what_.empty() && tab_before_indicator(static_cast<char>(s[valid]))) {
            bad_what_ =
                "a tab between ':' and the indicator after it in a document with a "
                "complex key ('?'); the YAML parser cannot recover from its error there";
        }
        // A comment line that starts with '#!' is a tuning line in the line
        // forms; here it would be read as a comment and do nothing.
        const unsigned char c = s[valid];
        if (bad_what_.empty() && c == '!' && hash_at_line_start_) {
            bad_what_ =
                "a tuning line ('#!'); YAML recordings cannot hold one (it would be "
                "read as a comment)";
        }
        if (bad_what_.empty() && !held_flow_.feed(c, lines_ + 1)) {
            bad_what_ = "a flow collection of more than " + std::to_string(held_flow_max_bytes) +
                        " bytes where a key may stand (an entry of a sequence); the YAML parser "
                        "would hold it whole in memory";
            bad_line_ = held_flow_.held_line();
            break;
        }
        if (!bad_what_.empty()) {
            bad_line_ = lines_ + 1;
            break;
        }
        hash_at_line_start_ = c == '#' && at_line_start_;
        at_line_start_ = c == '\n' || c == '\r';
        // Line breaks: LF, CR LF, and CR alone.
        if (c == '\n') {
            lines_ += !after_cr_;
        } else if (c == '\r') {
            ++lines_;
        }
        after_cr_ = c == '\r';
        valid += static_cast<size_t>(length);
    }
    ready_.append(bytes, 0, valid);
    return valid > 0 || (!at_end_ && bad_line_ == 0);
}

ssize_t kept_text::read(void* self, void* buffer, size_t count) {
    kept_text& kept = *static_cast<kept_text*>(self);
    if (kept.too_large_) {
        return 0;
    }
    while (kept.ready_offset_ == kept.ready_.size()) {
        kept.ready_.clear();
        kept.ready_offset_ = 0;
        if (!kept.fill()) {
            kept.reached_bad_ = kept.bad_line_ > 0;
            return 0;
        }
    }
    const size_t n = std::min(count, kept.ready_.size() - kept.ready_offset_);
    if (kept.base_ + kept.text_.size() + n > yaml_text_max_bytes) {
        kept.too_large_ = true;
        return 0;
    }
    const char* from = kept.ready_.data() + kept.ready_offset_;
    std::copy_n(from, n, static_cast<char*>(buffer));
    kept.text_.append(from, n);
    kept.ready_offset_ += n;
    return static_cast<ssize_t>(n);
}

void kept_text::read_to_end() {
    char buffer[16 * 1024];
    while (read(this, buffer, sizeof buffer) > 0) {
    }
}

bool kept_text::offset_of(int line, int column, size_t& offset) {
    const size_t end = base_ + text_.size();
    while (line_ < line) {
        if (pos_ >= end) {
            return false;
        }
        const char c = text_[pos_ - base_];
        ++pos_;
        if (c == '\r' && pos_ < end && text_[pos_ - base_] == '\n') {
            ++pos_;
        }
        if (c == '\n' || c == '\r') {
            ++line_;
            column_ = 0;
        }
    }
    while (column_ < column) {
        if (pos_ >= end) {
            return false;
        }
        // One character: a UTF-8 lead byte and its continuation bytes.
        ++pos_;
        while (pos_ < end && (static_cast<unsigned char>(text_[pos_ - base_]) & 0xC0) == 0x80) {
            ++pos_;
        }
        ++column_;
    }
    if (line_ != line || column_ != column) {
        return false;
    }
    offset = pos_;
    return true;
}

}  // namespace replay
