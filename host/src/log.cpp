// Host log: formats each message as the platform's log call does and hands it
// to the installed sink.
#include <android/log.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "quillon_host/log_sink.h"

namespace quillon_host {
namespace {

std::mutex sink_mutex;
log_receiver current;
std::FILE* default_stream = nullptr;
// Set while the installed receiver is a one-thread one: messages then read
// `current` without the lock. Written under the lock; read with a relaxed
// load, as only the installing thread reads it while it is set.
std::atomic<bool> unlocked{false};
// The answers of a one-thread receiver that has them kept, by priority,
// tag and format: open addressing over a fixed table, slotted by the
// format's address alone (one format comes with one priority and tag, so
// that the first slot is nearly always the one), filled to half at most
// (beyond that the receiver is asked every time).
struct alignas(32) kept_choice {  // a power of two: one shift to the slot
    const char* format;
    const char* tag;
    int priority;
    log_wants wants;
};
constexpr int choice_bits = 10;
constexpr size_t choice_slots = size_t{1} << choice_bits;
kept_choice choices[choice_slots];
size_t choices_kept = 0;
// A table that keeps nothing: never written (not const, so that it takes
// no room in the library's file).
kept_choice no_choices[choice_slots];
// The table every message looks its answer up in: `choices` while the
// receiver is a one-thread one with its answers kept (only its thread
// reads it then), `no_choices` otherwise, so that the lookup needs no
// test of its own.
std::atomic<const kept_choice*> kept_choices{no_choices};

void clear_choices() {
    std::memset(static_cast<void*>(choices), 0, sizeof choices);
    choices_kept = 0;
}

inline size_t first_slot(const char* format) {
    // The low bits of literal addresses say little: the top bits of a
    // multiplicative hash mix them all in.
    return static_cast<size_t>(
        (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(format)) * 0x9e3779b97f4a7c15ull) >>
        (64 - choice_bits));
}

// The kept answer for the message, or null when none is kept: the question
// the log asks of every message.
inline const kept_choice* kept_for(int priority, const char* tag, const char* format) {
    const kept_choice* const table = kept_choices.load(std::memory_order_relaxed);
    for (const kept_choice* c = &table[first_slot(format)];;) {
        if (c->format == nullptr) {
            return nullptr;
        }
        if (c->format == format && c->tag == tag && c->priority == priority) {
            return c;
        }
        c = c + 1 != table + choice_slots ? c + 1 : table;
    }
}

// The receiver's answer for a message whose answer is not kept, kept from
// now on when there is room.
log_wants ask_and_keep(int priority, const char* tag, const char* format) {
    const log_wants wants = current.choose(current.context, priority, tag, format);
    if (format == nullptr || choices_kept >= choice_slots / 2) {
        return wants;
    }
    for (size_t i = first_slot(format);; i = (i + 1) & (choice_slots - 1)) {
        kept_choice& c = choices[i];
        if (c.format == nullptr) {
            c = kept_choice{format, tag, priority, wants};
            ++choices_kept;
            return wants;
        }
    }
}

char priority_letter(int priority) {
    switch (priority) {
        case ANDROID_LOG_VERBOSE: return 'V';
        case ANDROID_LOG_DEBUG: return 'D';
        case ANDROID_LOG_INFO: return 'I';
        case ANDROID_LOG_WARN: return 'W';
        case ANDROID_LOG_ERROR: return 'E';
        case ANDROID_LOG_FATAL: return 'F';
        default: return '?';
    }
}

}  // namespace

void set_log_sink(log_sink sink, void* context) {
    log_receiver receiver;
    receiver.context = context;
    receiver.text = sink;
    set_log_receiver(receiver);
}

namespace {

void install(const log_receiver& receiver, bool one_thread, bool keep) {
    std::lock_guard<std::mutex> hold(sink_mutex);
    current = receiver.text != nullptr ? receiver : log_receiver{};
    one_thread = one_thread && current.text != nullptr;
    kept_choices.store(no_choices, std::memory_order_relaxed);
    clear_choices();
    unlocked.store(one_thread, std::memory_order_relaxed);
    if (one_thread && keep && current.choose != nullptr) {
        kept_choices.store(choices, std::memory_order_relaxed);
    }
}

}  // namespace

void set_log_receiver(const log_receiver& receiver) {
    install(receiver, false, false);
}

void set_one_thread_log_receiver(const log_receiver& receiver, bool keep) {
    install(receiver, true, keep);
}

void forget_log_choices() {
    if (unlocked.load(std::memory_order_relaxed)) {
        clear_choices();
    }
}

void set_log_stream(std::FILE* stream) {
    std::lock_guard<std::mutex> hold(sink_mutex);
    default_stream = stream;
}

std::string brief_line(int priority, const char* tag, const char* text) {
    std::string line;
    line += priority_letter(priority);
    line += '/';
    line += tag;
    line += ": ";
    line += text;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

void write_brief_line(std::FILE* stream, int priority, const char* tag, const char* text) {
    // One write of the whole line, so that an unbuffered stream gets it in
    // one piece.
    char line[4400];
    const size_t tag_length = std::strlen(tag);
    size_t text_length = std::strlen(text);
    if (text_length > 0 && text[text_length - 1] == '\n') {
        --text_length;
    }
    if (tag_length + text_length + 5 > sizeof line) {
        const std::string whole = brief_line(priority, tag, text) + '\n';
        std::fwrite(whole.data(), 1, whole.size(), stream);
        return;
    }
    size_t n = 0;
    line[n++] = priority_letter(priority);
    line[n++] = '/';
    std::memcpy(line + n, tag, tag_length);
    n += tag_length;
    line[n++] = ':';
    line[n++] = ' ';
    std::memcpy(line + n, text, text_length);
    n += text_length;
    line[n++] = '\n';
    std::fwrite(line, 1, n, stream);
}

}  // namespace quillon_host

namespace quillon_host {
namespace {

// The message formatted and handed to the sink; out of line, so that a
// message dropped unformatted needs no room for its text.
__attribute__((noinline)) int send_text(int prio, const char* tag, const char* fmt, va_list args) {
    // The platform's log keeps messages up to about 4 KiB; ours are short.
    char text[4096];
    const int length = std::vsnprintf(text, sizeof text, fmt, args);
    if (length < 0) {
        return length;
    }
    if (current.text != nullptr) {
        current.text(current.context, prio, tag, text);
    } else {
        write_brief_line(default_stream != nullptr ? default_stream : stderr, prio, tag, text);
    }
    return length;
}

// The message as the receiver wants it.
int deliver_as(log_wants wants, int prio, const char* tag, const char* fmt, va_list args) {
    if (wants == log_wants::arguments && current.arguments != nullptr) {
        current.arguments(current.context, prio, tag, fmt, args);
        return 0;
    }
    if (wants != log_wants::text) {
        return 0;
    }
    return send_text(prio, tag, fmt, args);
}

// A message whose answer is not kept: the receiver is asked.
int deliver(int prio, const char* tag, const char* fmt, va_list args) {
    const log_wants wants =
        kept_choices.load(std::memory_order_relaxed) == choices ? ask_and_keep(prio, tag, fmt)
        : current.choose != nullptr ? current.choose(current.context, prio, tag, fmt)
                                    : log_wants::text;
    return deliver_as(wants, prio, tag, fmt, args);
}

// Every message not dropped by a kept answer: out of line, so that the
// dropped ones need none of its registers.
__attribute__((noinline)) int deliver_message(const kept_choice* kept, int prio, const char* tag,
                                              const char* fmt, va_list args) {
    if (kept != nullptr) {
        return deliver_as(kept->wants, prio, tag, fmt, args);
    }
    if (unlocked.load(std::memory_order_relaxed)) {
        return deliver(prio, tag, fmt, args);
    }
    std::lock_guard<std::mutex> hold(sink_mutex);
    return deliver(prio, tag, fmt, args);
}

}  // namespace
}  // namespace quillon_host

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    using namespace quillon_host;
    // Most messages of a one-thread receiver are dropped by their kept
    // answer, before the arguments are looked at.
    const kept_choice* kept = kept_for(prio, tag, fmt);
    if (kept != nullptr && kept->wants == log_wants::nothing) {
        return 0;
    }
    va_list args;
    va_start(args, fmt);
    int result = 0;
    if (kept != nullptr && kept->wants == log_wants::arguments && current.arguments != nullptr) {
        // The next most common: the arguments handed over as they are.
        current.arguments(current.context, prio, tag, fmt, args);
    } else {
        result = deliver_message(kept, prio, tag, fmt, args);
    }
    va_end(args);
    return result;
}
