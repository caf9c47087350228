// Where the library's messages go on the host.
#ifndef QUILLON_HOST_LOG_SINK_H
#define QUILLON_HOST_LOG_SINK_H

#include <cstdio>
#include <string>

namespace quillon_host {

// Receives every message: its priority, its tag and the formatted text.
using log_sink = void (*)(void* context, int priority, const char* tag, const char* text);

// Installs a sink; a null sink restores the default, which writes each
// message in logcat's brief form to the stream chosen by set_log_stream.
void set_log_sink(log_sink sink, void* context);

// Stream of the default sink (standard error until set).
void set_log_stream(std::FILE* stream);

// "E/Quillon: text": the priority letter, the tag and the text, with one
// trailing newline of the text dropped. No newline is appended.
std::string brief_line(int priority, const char* tag, const char* text);

}  // namespace quillon_host

#endif
