// Reads a stream line by line through one fixed buffer, so that memory
// stays the same however long the recording is.
#ifndef QUILLON_REPLAY_LINE_READER_H
#define QUILLON_REPLAY_LINE_READER_H

#include <cstddef>
#include <string_view>

namespace replay {

class line_reader {
public:
    // Longest line accepted, without its line feed.
    static constexpr size_t max_line = 4096;

    enum class status { line, end, too_long, read_error };

    // Reads from an open file descriptor, which stays the caller's.
    explicit line_reader(int descriptor) : descriptor_(descriptor) {}
    int descriptor() const { return descriptor_; }
    line_reader(const line_reader&) = delete;
    line_reader& operator=(const line_reader&) = delete;

    // The next line without its line feed (a carriage return stays in it);
    // `newline` tells whether a line feed ended it (the last line of a
    // stream may lack one). The view is valid until the next call.
    status next(std::string_view& line, bool& newline);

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
    char buffer_[64 * 1024];
    size_t begin_ = 0;
    size_t end_ = 0;
    bool at_eof_ = false;
    long line_number_ = 0;
    unsigned long long consumed_ = 0;
};

}  // namespace replay

#endif
