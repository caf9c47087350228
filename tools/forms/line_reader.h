// Reads a stream line by line through one fixed buffer, so that memory
// stays the same however long the recording is.
#ifndef QUILLON_REPLAY_LINE_READER_H
#define QUILLON_REPLAY_LINE_READER_H

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

namespace replay {

// A whole number of cache lines: read through on another thread (see
// ahead_reader), it changes no cache line that the memory around it shares.
class alignas(64) line_reader {
public:
    // Longest line accepted, without its line feed.
    static constexpr size_t max_line = 4096;
    // Size of the reader's own buffer.
    static constexpr size_t own_buffer_size = 64 * 1024;

    // `more`: only from next_buffered, when the buffer holds no whole line.
    enum class status { line, end, too_long, read_error, more };

    // How the stream is read: ::read, or a stand-in in a test.
    using read_function = ssize_t (*)(int descriptor, void* buffer, size_t size);

    // Reads from an open file descriptor, which stays the caller's.
    explicit line_reader(int descriptor, read_function read = ::read)
        : descriptor_(descriptor), read_(read) {}
    int descriptor() const { return descriptor_; }
    line_reader(const line_reader&) = delete;
    line_reader& operator=(const line_reader&) = delete;

    // The next line without its line feed (a carriage return stays in it);
    // `newline` tells whether a line feed ended it (the last line of a
    // stream may lack one). The view is valid until the next call.
    status next(std::string_view& line, bool& newline);

    // next() in two steps, for a reader that hands whole buffers on:
    // next_buffered() gives what next() gives without reading, and `more`
    // when the buffer holds no whole line; read_more() then moves what is
    // pending to the buffer's start and reads once (false on a read error,
    // errno set). The views handed out since the last read_more() stay
    // valid until it, or until the buffer is given up (use_buffer).
    status next_buffered(std::string_view& line, bool& newline);
    bool read_more();
    // Goes on in `buffer` (`size` bytes, more than max_line + 1), with what
    // is pending copied to its start; the buffer given before may be
    // reused after the call. The reader's own buffer is given up for good.
    void use_buffer(char* buffer, size_t size);

    // Number of the line last handed out, from 1.
    long line_number() const { return line_number_; }

    // Reads more of the stream into the buffer without handing out a line,
    // for a look at the beginning of a recording: false at the end of the
    // stream, when the buffer is full, or on a read error (errno set).
    bool fill();
    // What has been read and not handed out yet.
    std::string_view pending() const { return std::string_view(buffer_ + begin_, end_ - begin_); }
    bool at_end_of_stream() const { return at_eof_; }
    // Takes the first `count` pending bytes as handed out.
    void drop(size_t count) {
        consumed_ += count;
        begin_ += count;
    }
    // Takes everything pending as handed out (the caller consumed it).
    void drop_pending() {
        consumed_ += end_ - begin_;
        begin_ = end_;
    }
    // Bytes handed out so far, line feeds included.
    unsigned long long bytes_consumed() const { return consumed_; }

private:
    int descriptor_;
    read_function read_;
    char own_buffer_[own_buffer_size];
    char* buffer_ = own_buffer_;
    size_t size_ = own_buffer_size;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool at_eof_ = false;
    long line_number_ = 0;
    unsigned long long consumed_ = 0;
};

}  // namespace replay

#endif
