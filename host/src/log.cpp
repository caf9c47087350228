// Host log: formats each message as the platform's log call does and hands it
// to the installed sink.
#include <android/log.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "quillon_host/log_sink.h"

namespace quillon_host {
namespace {

std::mutex sink_mutex;
log_sink current_sink = nullptr;
void* current_context = nullptr;
std::FILE* default_stream = nullptr;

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
    std::lock_guard<std::mutex> hold(sink_mutex);
    current_sink = sink;
    current_context = context;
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

}  // namespace quillon_host

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    // The platform's log keeps messages up to about 4 KiB; ours are short.
    char text[4096];
    va_list args;
    va_start(args, fmt);
    const int length = std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (length < 0) {
        return length;
    }
    using namespace quillon_host;
    std::lock_guard<std::mutex> hold(sink_mutex);
    if (current_sink != nullptr) {
        current_sink(current_context, prio, tag, text);
    } else {
        std::FILE* stream = default_stream != nullptr ? default_stream : stderr;
        const std::string line = brief_line(prio, tag, text);
        std::fputs(line.c_str(), stream);
        std::fputc('\n', stream);
    }
    return length;
}
