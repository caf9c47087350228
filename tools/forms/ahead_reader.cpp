#include "forms/ahead_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace replay {

struct ahead_reader::block {
    std::unique_ptr<char[]> bytes;
    std::unique_ptr<ahead_line[]> lines;
    size_t count = 0;
    long first_line = 1;          // the number of lines[0]
    unsigned long long base = 0;  // the stream's bytes before bytes[0]
    // What follows the lines: more (the next block), or how the stream ends.
    line_reader::status end = line_reader::status::more;
    long status_line = 0;
    int read_errno = 0;
    std::string error;  // why the last line is bad
};

namespace {

// A waiting thread first looks this many times before it sleeps: a block
// usually comes sooner than a sleep and a wake-up take.
constexpr int spins = 4000;

// A line stored into its block. The replaying thread read that memory a
// ring ago; an ordinary store would first fetch it back from that thread's
// cache, so where the machine has them, stores that bypass the caches
// write it: eight words, each from a register (two lines fill a cache line).
void store(ahead_line& to, const ahead_line& line) {
#if defined(__SSE2__)
    static_assert(
        offsetof(ahead_line, type) == 12 && offsetof(ahead_line, begin) == 16 &&
            offsetof(ahead_line, length) == 20 && offsetof(ahead_line, value_length) == 24 &&
            offsetof(ahead_line, device_length) == 28 && offsetof(ahead_line, flags) == 31,
        "the words below");
    const auto pair = [](uint32_t low, uint32_t high) {
        return static_cast<int>(low | high << 16);
    };
    int* word = reinterpret_cast<int*>(&to);
    _mm_stream_si32(word, line.sec);
    _mm_stream_si32(word + 1, line.usec);
    _mm_stream_si32(word + 2, line.value);
    _mm_stream_si32(word + 3, pair(line.type, line.code));
    _mm_stream_si32(word + 4, static_cast<int>(line.begin));
    _mm_stream_si32(word + 5, pair(line.length, line.value_offset));
    _mm_stream_si32(word + 6, pair(line.value_length, line.device_offset));
    _mm_stream_si32(word + 7, pair(line.device_length, static_cast<uint32_t>(line.role) |
                                                           static_cast<uint32_t>(line.flags) << 8));
#else
    to = line;
#endif
}

// The stores above are done before the block is handed over (they are not
// ordered with the others).
void stores_done() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// Whether a read of the descriptor may wait for data (a pipe, a terminal),
// where a reading thread must be woken to be stopped.
bool may_block(int descriptor) {
    struct stat info;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        return false;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    return flags < 0 || (flags & O_NONBLOCK) == 0;
}

}  // namespace

ahead_reader::ahead_reader(line_reader& reader, const line_form& form, sizes sizes)
    : reader_(reader), form_(form), sizes_(sizes) {
    // A block takes what the reader holds pending, and a line too long
    // with the byte that tells it.
    sizes_.block_bytes =
        std::max(sizes_.block_bytes, std::max(line_reader::max_line + 2, reader_.pending().size()));
    if (sizes_.block_lines == 0) {
        sizes_.block_lines = 1;
    }
    if (sizes_.blocks < 2) {
        sizes_.own_thread = false;
    }
    // Nothing more to read: the lines pending are read here.
    if (reader_.at_end_of_stream()) {
        sizes_.own_thread = false;
    }
    if (sizes_.own_thread && may_block(reader_.descriptor())) {
        polls_ = pipe2(stop_pipe_, O_CLOEXEC) == 0;
        sizes_.own_thread = polls_;
    }
    const size_t blocks = sizes_.own_thread ? sizes_.blocks : 1;
    ring_.reset(new block[blocks]);
    for (size_t i = 0; i < blocks; ++i) {
        ring_[i].bytes.reset(new char[sizes_.block_bytes]);
        ring_[i].lines.reset(new ahead_line[sizes_.block_lines]);
    }
    if (!sizes_.own_thread) {
        return;
    }
    // Signals stay the replaying thread's: its handlers run there.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        sizes_.own_thread = false;  // read on this thread instead
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ahead_reader::~ahead_reader() {
    stop();
    for (int descriptor : stop_pipe_) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

void ahead_reader::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    freed_signal_.notify_one();
    if (polls_) {
        const char wake = 0;
        while (write(stop_pipe_[1], &wake, 1) < 0 && errno == EINTR) {
        }
    }
    thread_.join();
}

bool ahead_reader::wait_readable() {
    pollfd watched[2] = {{reader_.descriptor(), POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return true;  // the read tells what is wrong
        }
        if (watched[1].revents != 0) {
            return false;
        }
        if (watched[0].revents != 0) {
            return true;
        }
    }
}

void ahead_reader::fill(block& b) {
    reader_.use_buffer(b.bytes.get(), sizes_.block_bytes);
    b.base = reader_.bytes_consumed();
    b.first_line = reader_.line_number() + 1;
    b.count = 0;
    b.end = line_reader::status::more;
    const char* const bytes = b.bytes.get();
    event_line event;
    while (b.count < sizes_.block_lines) {
        std::string_view text;
        bool newline = false;
        const line_reader::status got = reader_.next_buffered(text, newline);
        if (got == line_reader::status::more) {
            if (b.count > 0) {
                return;  // hand these on before waiting for more
            }
            if (polls_ && !wait_readable()) {
                b.end = line_reader::status::end;  // stopped: nobody takes it
                return;
            }
            if (!reader_.read_more()) {
                b.end = line_reader::status::read_error;
                b.read_errno = errno;
                b.status_line = reader_.line_number() + 1;
                return;
            }
            continue;
        }
        if (got != line_reader::status::line) {
            b.end = got;
            b.status_line = reader_.line_number();
            return;
        }
        // Made up here, stored whole (see store()).
        ahead_line line{};
        line.begin = static_cast<uint32_t>(text.data() - bytes);
        line.length = static_cast<uint16_t>(text.size());
        line.flags = newline ? ahead_line::newline_flag : 0;
        line.role = form_.classify(text);
        if (line.role == line_role::event) {
            if (form_.read_event(text, event, b.error)) {
                line.sec = event.sec;
                line.usec = event.usec;
                line.value = event.value;
                line.type = event.type;
                line.code = event.code;
                line.value_offset = static_cast<uint16_t>(event.value_offset);
                line.value_length = static_cast<uint16_t>(event.value_length);
                line.device_offset = static_cast<uint16_t>(event.device_offset);
                line.device_length = static_cast<uint16_t>(event.device_length);
                line.flags |= event.value_is_word ? ahead_line::word_flag : 0;
            } else {
                line.flags |= ahead_line::bad_flag;
            }
        }
        store(b.lines[b.count++], line);
        if (line.bad() || line.role == line_role::foreign) {
            // The replay stops at this line.
            b.end = line_reader::status::end;
            return;
        }
    }
}

void ahead_reader::work() {
    const uint64_t blocks = sizes_.blocks;
    for (uint64_t i = 0;; ++i) {
        if (i - freed_.load(std::memory_order_acquire) >= blocks) {
            // The ring is full: wait until half of it is free again, so
            // that the threads do not wake each other for every block.
            std::unique_lock<std::mutex> hold(mutex_);
            reader_waits_ = true;
            freed_signal_.wait(hold, [&] {
                return stopping_ || i - freed_.load(std::memory_order_relaxed) <= blocks / 2;
            });
            reader_waits_ = false;
            if (stopping_) {
                return;
            }
        }
        block& b = ring_[i % blocks];
        fill(b);
        bool wake = false;
        bool stopping = false;
        stores_done();
        {
            std::lock_guard<std::mutex> hold(mutex_);
            filled_.store(i + 1, std::memory_order_release);
            wake = replayer_waits_;
            stopping = stopping_;
        }
        if (wake) {
            filled_signal_.notify_one();
        }
        if (b.end != line_reader::status::more || stopping) {
            return;
        }
    }
}

ahead_reader::block& ahead_reader::take_block() {
    if (!sizes_.own_thread) {
        fill(ring_[0]);
        return ring_[0];
    }
    const uint64_t blocks = sizes_.blocks;
    if (taken_ > 0) {
        // Give back the block handed out.
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            freed_.store(taken_, std::memory_order_release);
            wake = reader_waits_ && filled_.load(std::memory_order_relaxed) - taken_ <= blocks / 2;
        }
        if (wake) {
            freed_signal_.notify_one();
        }
    }
    int spun = 0;
    while (filled_.load(std::memory_order_acquire) <= taken_) {
        if (++spun < spins) {
            cpu_relax();
            continue;
        }
        std::unique_lock<std::mutex> hold(mutex_);
        replayer_waits_ = true;
        filled_signal_.wait(hold, [&] { return filled_.load(std::memory_order_relaxed) > taken_; });
        replayer_waits_ = false;
    }
    return ring_[taken_++ % blocks];
}

bool ahead_reader::next_block() {
    for (;;) {
        if (current_ != nullptr && current_->end != line_reader::status::more) {
            // Every line of the last block is handed out.
            ended_ = current_->end;
            status_line_ = current_->status_line;
            read_errno_ = current_->read_errno;
            return false;
        }
        current_ = &take_block();
        bytes_ = current_->bytes.get();
        lines_ = current_->lines.get();
        count_ = current_->count;
        at_ = 0;
        first_line_ = current_->first_line;
        base_ = current_->base;
        error_ = &current_->error;
        if (count_ > 0) {
            return true;
        }
    }
}

}  // namespace replay
