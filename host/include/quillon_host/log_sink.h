// Where the library's messages go on the host.
#ifndef QUILLON_HOST_LOG_SINK_H
#define QUILLON_HOST_LOG_SINK_H

#include <cstdarg>
#include <cstdio>
#include <string>

namespace quillon_host {

// Receives every message: its priority, its tag and the formatted text.
using log_sink = void (*)(void* context, int priority, const char* tag, const char* text);

// Installs a sink; a null sink restores the default, which writes each
// message as brief_line does to the stream chosen by set_log_stream.
void set_log_sink(log_sink sink, void* context);

// What a receiver wants of one message, told from its priority, tag and
// format string before anything is formatted.
enum class log_wants {
    nothing,    // dropped unformatted
    text,       // formatted and handed to `text`
    arguments,  // handed unformatted, with its arguments, to `arguments`
};

// A sink that chooses its messages: formatting is the dear part of a
// message, so a receiver that keeps few of many messages says which
// before they are formatted, and may read a message's arguments itself.
struct log_receiver {
    void* context = nullptr;
    // Null: every message as text.
    log_wants (*choose)(void* context, int priority, const char* tag, const char* format) = nullptr;
    log_sink text = nullptr;
    void (*arguments)(void* context, int priority, const char* tag, const char* format,
                      va_list args) = nullptr;
};

// Installs a receiver; one without `text` restores the default sink.
void set_log_receiver(const log_receiver& receiver);

// Installs a receiver on the installer's promise that, while it is
// installed, every message comes from the installing thread and nothing
// else installs a sink or a receiver (a single-threaded replay): the log
// then takes no lock per message. With `keep_choices` the log also keeps
// `choose`'s answer for each priority, tag and format (the formats are
// literals) and asks again only after forget_log_choices(), which the
// receiver calls whenever its answers may change. set_log_receiver or
// set_log_sink ends the promise.
void set_one_thread_log_receiver(const log_receiver& receiver, bool keep_choices);

// The kept answers of such a receiver are stale: ask again.
void forget_log_choices();

// Stream of the default sink (standard error until set).
void set_log_stream(std::FILE* stream);

// "E/Quillon: text": the priority letter, the tag and the text, with one
// trailing newline of the text dropped. No newline is appended.
std::string brief_line(int priority, const char* tag, const char* text);

// The same line and a newline written to `stream`, without building a string.
void write_brief_line(std::FILE* stream, int priority, const char* tag, const char* text);

}  // namespace quillon_host

#endif
