// Reads the lines of a line-based recording on a thread of its own, ahead
// of the thread that replays them: the bytes come in blocks, each with the
// lines found in it, what the form makes of each line and the event an
// event line holds, and a small ring of blocks goes back and forth between
// the two threads. The replaying thread gets the lines, the line numbers,
// the errors and the end of the stream exactly as reading the stream with
// a line_reader and the form's classify and read_event would give them, in
// the same order; nothing is allocated per line.
//
// A live stream (a pipe) is handed on as it arrives: a block goes over as
// soon as a read brings no whole line more. The reading thread takes no
// signal (they stay the replaying thread's), and it is stopped and joined
// when the ahead_reader is destroyed, even while it waits for a pipe.
#ifndef QUILLON_REPLAY_AHEAD_READER_H
#define QUILLON_REPLAY_AHEAD_READER_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "forms/line_form.h"
#include "forms/line_reader.h"

namespace replay {

// One line read ahead, in 32 bytes: the threads hand over fewer cache
// lines than with the whole event_line.
struct alignas(32) ahead_line {
    int32_t sec;
    int32_t usec;
    int32_t value;
    uint16_t type;
    uint16_t code;
    uint32_t begin;   // where the line stands in its block
    uint16_t length;  // without its line feed; at most line_reader::max_line
    uint16_t value_offset;
    uint16_t value_length;
    uint16_t device_offset;
    uint16_t device_length;
    line_role role;
    uint8_t flags;

    static constexpr uint8_t newline_flag = 1;  // a line feed, which follows the line's bytes
    static constexpr uint8_t bad_flag = 2;      // an event line read_event refused
    static constexpr uint8_t word_flag = 4;     // the value was written as a word

    bool newline() const { return (flags & newline_flag) != 0; }
    // error() says why.
    bool bad() const { return (flags & bad_flag) != 0; }
    // The event of an event line that was read.
    event_line event() const {
        event_line e;
        e.sec = sec;
        e.usec = usec;
        e.type = type;
        e.code = code;
        e.value = value;
        e.value_offset = value_offset;
        e.value_length = value_length;
        e.value_is_word = (flags & word_flag) != 0;
        e.device_offset = device_offset;
        e.device_length = device_length;
        return e;
    }
};

static_assert(sizeof(ahead_line) == 32, "two lines read ahead to a cache line");

// Cache line size: what one thread writes often stays off the lines the
// other reads.
constexpr size_t cache_line = 64;

class alignas(cache_line) ahead_reader {
public:
    struct sizes {
        size_t block_bytes = line_reader::own_buffer_size;  // more than max_line + 1
        size_t block_lines = 2048;
        size_t blocks = 8;
        // false: the lines are read on the calling thread, a block at a time.
        bool own_thread = true;
    };

    // Goes on from the reader's place (what it holds pending included);
    // the reader is used up. The form's classify and read_event must keep
    // no state but for themselves: they run on the reading thread.
    ahead_reader(line_reader& reader, const line_form& form, sizes sizes);
    ahead_reader(line_reader& reader, const line_form& form)
        : ahead_reader(reader, form, sizes()) {}
    ~ahead_reader();
    ahead_reader(const ahead_reader&) = delete;
    ahead_reader& operator=(const ahead_reader&) = delete;

    // The next line: `line` (valid until the next call) and its text, or
    // end, too_long or read_error as line_reader::next gives them. A bad
    // or foreign line is the last one handed out.
    line_reader::status next(const ahead_line*& line, std::string_view& text) {
        if (at_ == count_ && !next_block()) {
            return ended_;
        }
        line = &lines_[at_++];
        text = std::string_view(bytes_ + line->begin, line->length);
        return line_reader::status::line;
    }
    // The number of the line last handed out (from 1), or of the line
    // too long; read_error is reported on the line after it.
    long line_number() const { return first_line_ + static_cast<long>(at_) - 1; }
    long status_line() const { return status_line_; }
    // The stream's bytes handed out so far, up to the end of the line
    // last handed out (its line feed included).
    unsigned long long bytes_consumed() const {
        if (at_ == 0) {
            return base_;
        }
        const ahead_line& last = lines_[at_ - 1];
        return base_ + last.begin + last.length + (last.flags & ahead_line::newline_flag);
    }
    // Why the last line handed out is bad.
    const std::string& error() const { return *error_; }
    // errno of a read_error.
    int read_errno() const { return read_errno_; }

private:
    struct block;
    bool next_block();
    block& take_block();
    void fill(block& b);
    void work();
    bool wait_readable();
    void stop();

    // Set before the reading thread starts.
    line_reader& reader_;
    const line_form& form_;
    sizes sizes_;
    std::unique_ptr<block[]> ring_;
    bool polls_ = false;  // the input may block: the reading thread polls it
    int stop_pipe_[2] = {-1, -1};

    // The block being handed out, on the replaying thread.
    alignas(cache_line) block* current_ = nullptr;
    const char* bytes_ = nullptr;
    const ahead_line* lines_ = nullptr;
    size_t count_ = 0;
    size_t at_ = 0;
    long first_line_ = 1;
    unsigned long long base_ = 0;
    const std::string* error_ = nullptr;
    long status_line_ = 0;
    int read_errno_ = 0;
    line_reader::status ended_ = line_reader::status::end;
    uint64_t taken_ = 0;  // blocks taken by the replaying thread

    // Between the threads: blocks filled and blocks given back, each
    // changed under `mutex_`, read without it while a thread spins.
    alignas(cache_line) std::mutex mutex_;
    std::condition_variable filled_signal_;
    std::condition_variable freed_signal_;
    std::atomic<uint64_t> filled_{0};
    std::atomic<uint64_t> freed_{0};
    bool replayer_waits_ = false;
    bool reader_waits_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace replay

#endif
