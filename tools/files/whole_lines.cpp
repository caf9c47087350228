/*
 * Sets up the buffering of standard output and error. When both lead to one file or pipe, stdout
 * and stderr are replaced by cookie streams: stdio fills a buffer, write_lines sends it on up to
 * its last line feed, and the unfinished line waits in that stream's line_sink. These sinks and
 * buffers are globals shared by the functions here without a lock of their own.
 * reserve_standard_descriptors has to run before other files are opened, buffer_standard_streams
 * before anything is written.
 */
#include "files/whole_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace replay {
namespace {

constexpr size_t block = size_t{1} << 16;

// A stream to a descriptor that writes whole lines: the tail of a full
// block after its last line feed waits for the next write.
struct line_sink {
    int descriptor;
    char tail[block];
    size_t tail_size;
};

line_sink output_sink{STDOUT_FILENO, {}, 0};
line_sink messages_sink{STDERR_FILENO, {}, 0};
// Static because stdio keeps using the buffers until its last flush at exit.
char output_buffer[block];
char messages_buffer[block];
bool lines_whole = false;

bool write_all(int descriptor, const char* first, size_t first_size, const char* second,
               size_t second_size) {
    while (first_size + second_size > 0) {
        iovec pieces[2] = {{const_cast<char*>(first), first_size},
                           {const_cast<char*>(second), second_size}};
        // One writev sends the held tail and the new text together. It may stop anywhere: with
        // pieces of 10 and 100 bytes and 30 written, the first is used up and the second goes on
        // at byte 20 with 80 left.
        const ssize_t done =
            first_size > 0 ? writev(descriptor, pieces, 2) : write(descriptor, second, second_size);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        size_t left = static_cast<size_t>(done);
        const size_t from_first = left < first_size ? left : first_size;
        first += from_first;
        first_size -= from_first;
        left -= from_first;
        second += left;
        second_size -= left;
    }
    return true;
}

bool write_tail(line_sink& sink) {
    const size_t size = sink.tail_size;
    // Emptied before the write, so a second call writes nothing twice, even after a failure.
    sink.tail_size = 0;
    return write_all(sink.descriptor, sink.tail, size, nullptr, 0);
}

// Called by stdio with a full buffer, a write larger than one, or what an
// explicit flush finds. Only a full block may end inside a line: a flush
// at a line's end writes everything.
ssize_t write_lines(void* cookie, const char* data, size_t size) {
    line_sink& sink = *static_cast<line_sink*>(cookie);
    size_t now = size;
    // If the last line feed of a 65536-byte block is at index 65499, cut is 65500 and 36 bytes
    // wait. A block without a line feed, or whose rest exceeds the room counted here, goes out
    // whole.
    if (size >= block && data[size - 1] != '\n') {
        const void* last = memrchr(data, '\n', size);
        if (last != nullptr) {
            const size_t cut = static_cast<size_t>(static_cast<const char*>(last) - data) + 1;
            if (size - cut <= sizeof sink.tail - sink.tail_size) {
                now = cut;
            }
        }
    }
    if (!write_all(sink.descriptor, sink.tail, sink.tail_size, data, now)) {
        sink.tail_size = 0;
        return -1;
    }
    sink.tail_size = 0;
    // The old tail is written by now, so its space can be reused; the bytes kept count as accepted
    // in the returned size.
    std::memcpy(sink.tail, data + now, size - now);
    sink.tail_size = size - now;
    return static_cast<ssize_t>(size);
}

int close_lines(void* cookie) {
    return write_tail(*static_cast<line_sink*>(cookie)) ? 0 : -1;
}

bool same_file(int a, int b) {
    struct stat first;
    struct stat second;
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::FILE* line_stream(line_sink& sink, char* buffer) {
    cookie_io_functions_t functions{};
    functions.write = write_lines;
    functions.close = close_lines;
    std::FILE* stream = fopencookie(&sink, "w", functions);
    if (stream != nullptr) {
        std::setvbuf(stream, buffer, _IOFBF, block);
    }
    return stream;
}

}  // namespace

bool reserve_standard_descriptors() {
    bool input_open = true;
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        input_open = input_open && descriptor != STDIN_FILENO;
        // open gives the lowest free number, which is normally the closed descriptor itself as the
        // loop counts upwards; dup2 handles any other result.
        const int taken = open("/dev/null", O_RDONLY);
        if (taken >= 0 && taken != descriptor) {
            dup2(taken, descriptor);
            close(taken);
        }
    }
    return input_open;
}

void buffer_standard_streams() {
    const bool output_terminal = isatty(STDOUT_FILENO) == 1;
    const bool messages_terminal = isatty(STDERR_FILENO) == 1;
    // Separate files cannot mix their lines, so they keep the ordinary streams below.
    if (!output_terminal && !messages_terminal && same_file(STDOUT_FILENO, STDERR_FILENO)) {
        std::FILE* output = line_stream(output_sink, output_buffer);
        std::FILE* messages = line_stream(messages_sink, messages_buffer);
        if (output != nullptr && messages != nullptr) {
            stdout = output;
            stderr = messages;
            lines_whole = true;
            std::atexit(flush_standard_streams);
            return;
        }
    }
    if (!output_terminal) {
        std::setvbuf(stdout, output_buffer, _IOFBF, block);
    }
    if (!messages_terminal) {
        std::setvbuf(stderr, messages_buffer, _IOFBF, block);
    } else {
        std::setvbuf(stderr, nullptr, _IOLBF, 0);
    }
}

void flush_standard_streams() {
    std::fflush(stdout);
    std::fflush(stderr);
    // Tails come after the flushes: flushing an empty buffer does not reach write_lines, and
    // flushing a full one may leave a new tail.
    if (lines_whole) {
        write_tail(output_sink);
        write_tail(messages_sink);
    }
}

}  // namespace replay
