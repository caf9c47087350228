/*
 * Replaces numbers inside a YAML text while leaving the rest of it as it stands. kept_text takes
 * the stream in through read, keeping a copy of the bytes it hands on, and offset_of turns a line
 * and column into a byte offset in that stream. spliced writes new values at stream offsets, with
 * `base` as the offset of the text's first byte.
 */
#include "libinput_yaml_text.h"

#include <algorithm>

namespace replay {
namespace {

bool is_pad(char c) { return c == ' '; }

}  // namespace

std::string spliced(const std::string& text, size_t base, const std::vector<value_change>& changes) {
    std::string out;
    out.reserve(text.size() + changes.size());
    size_t copied = 0;
    // The changes must be in ascending order and must not overlap, because `copied` only moves
    // forward through the text.
    for (const value_change& change : changes) {
        const size_t pos = change.pos - base;
        size_t begin = pos;
        std::string text_in = std::to_string(change.value);
        if (text_in.size() > change.length) {
            // Take the extra width from the padding before the value, but
            // keep one blank after a comma.
            size_t pad = 0;
            while (begin - pad > copied && is_pad(text[begin - pad - 1])) {
                ++pad;
            }
            const bool after_comma = begin - pad > 0 && text[begin - pad - 1] == ',';
            const size_t usable = pad > 0 && after_comma ? pad - 1 : pad;
            // In "1,  5", turning 5 into 123 needs two more places; one of the two blanks is
            // usable, so the result "1, 123" is one byte longer.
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

ssize_t kept_text::read(void* self, void* buffer, size_t count) {
    kept_text& kept = *static_cast<kept_text*>(self);
    kept.in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    const std::streamsize got = kept.in_.gcount();
    if (got <= 0) {
        return 0;
    }
    // A chunk that would pass the limit is dropped whole. The caller sees an ordinary end of
    // input, and only too_large_ tells the two apart.
    if (kept.base_ + kept.text_.size() + static_cast<size_t>(got) > yaml_text_max_bytes) {
        kept.too_large_ = true;
        return 0;
    }
    kept.text_.append(static_cast<const char*>(buffer), static_cast<size_t>(got));
    return got;
}

void kept_text::read_to_end() {
    char buffer[16 * 1024];
    while (read(this, buffer, sizeof buffer) > 0) {
    }
}

bool kept_text::offset_of(int line, int column, size_t& offset) {
    const size_t end = base_ + text_.size();
    // The scan resumes where the last call stopped, so places must be asked for in stream order.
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
