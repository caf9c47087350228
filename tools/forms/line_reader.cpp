/*
 * Hands out the lines of a stream as views into one buffer, where the bytes from begin_ to end_
 * are read but not yet handed out. next() alternates next_buffered(), which looks for a line feed
 * and moves begin_ past it, with read_more(), which shifts the unfinished line to the front and
 * reads once. fill() and use_buffer() work on the same window without counting a line.
 */
#include "forms/line_reader.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

namespace replay {

line_reader::status line_reader::next(std::string_view& line, bool& newline) {
    for (;;) {
        const status got = next_buffered(line, newline);
        if (got != status::more) {
            return got;
        }
        if (!read_more()) {
            return status::read_error;
        }
    }
}

line_reader::status line_reader::next_buffered(std::string_view& line, bool& newline) {
    const char* start = buffer_ + begin_;
    const size_t available = end_ - begin_;
    const void* feed = std::memchr(start, '\n', available);
    if (feed != nullptr) {
        const size_t length = static_cast<size_t>(static_cast<const char*>(feed) - start);
        ++line_number_;
        if (length > max_line) {
            return status::too_long;
        }
        line = std::string_view(start, length);
        newline = true;
        begin_ += length + 1;
        consumed_ += length + 1;
        return status::line;
    }
    // Nothing is consumed here or in the too_long case above. `more` therefore means at most
    // max_line bytes pending, so a buffer larger than that leaves read_more() room to read into.
    if (available > max_line) {
        ++line_number_;
        return status::too_long;
    }
    if (at_eof_) {
        if (available == 0) {
            return status::end;
        }
        ++line_number_;
        line = std::string_view(start, available);
        newline = false;
        begin_ = end_;
        consumed_ += available;
        return status::line;
    }
    return status::more;
}

bool line_reader::read_more() {
    // Keep the unfinished line and fill the rest of the buffer.
    const size_t available = end_ - begin_;
    if (begin_ > 0) {
        std::memmove(buffer_, buffer_ + begin_, available);
        begin_ = 0;
        end_ = available;
    }
    for (;;) {
        // read() rather than fread(), so that a live stream from a pipe is
        // handed on as it arrives instead of a buffer at a time.
        const ssize_t got = read_(descriptor_, buffer_ + end_, size_ - end_);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // The buffer has room at this point after a `more`, so 0 bytes means the end of the
        // stream; next_buffered() then gives the unfinished line, if any, as the last.
        if (got == 0) {
            at_eof_ = true;
        }
        end_ += static_cast<size_t>(got);
        return true;
    }
}

void line_reader::use_buffer(char* buffer, size_t size) {
    const size_t available = end_ - begin_;
    std::memmove(buffer, buffer_ + begin_, available);  // the same buffer again, maybe
    buffer_ = buffer;
    size_ = size;
    begin_ = 0;
    end_ = available;
}

bool line_reader::fill() {
    if (begin_ > 0) {
        const size_t available = end_ - begin_;
        std::memmove(buffer_, buffer_ + begin_, available);
        begin_ = 0;
        end_ = available;
    }
    for (;;) {
        // A read of size 0 would return 0 and pass for the end of the stream, so a full buffer is
        // refused first.
        if (at_eof_ || end_ == size_) {
            return false;
        }
        const ssize_t got = read_(descriptor_, buffer_ + end_, size_ - end_);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            at_eof_ = true;
            return false;
        }
        end_ += static_cast<size_t>(got);
        return true;
    }
}

}  // namespace replay
