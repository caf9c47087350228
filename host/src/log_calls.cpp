// The platform's log calls besides __android_log_print, written on top of it
// so that every message reaches the one sink of log.cpp.
#include <android/log.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// The platform keeps messages up to about 4 KiB.
constexpr int message_max = 4096;

// The text is cut at 4095 characters plus the NUL. vsnprintf then returns the uncut length, so
// only a negative result, a formatting error, stops the message before it reaches the sink.
int write_formatted(int prio, const char* tag, const char* fmt, va_list args) {
    char text[message_max];
    const int length = std::vsnprintf(text, sizeof text, fmt, args);
    if (length < 0) {
        return length;
    }
    return __android_log_write(prio, tag, text);
}

}  // namespace

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
    // The text goes in as an argument, so "50% done" arrives unchanged. A log receiver's `choose`
    // is therefore shown "%s" as the format, even for messages that write_formatted built from
    // another one.
    const int length = __android_log_print(prio, tag, "%s", text != nullptr ? text : "");
    // An empty or dropped message gives length 0 and still returns 1.
    return length < 0 ? length : 1;
}

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    return write_formatted(prio, tag, fmt, ap);
}

extern "C" int __android_log_buf_write(int, int prio, const char* tag, const char* text) {
    return __android_log_write(prio, tag, text);
}

extern "C" int __android_log_buf_print(int, int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int result = write_formatted(prio, tag, fmt, args);
    va_end(args);
    return result;
}

extern "C" void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...) {
    char text[message_max];
    if (fmt != nullptr) {
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(text, sizeof text, fmt, args);
        va_end(args);
    } else if (cond != nullptr) {
        std::snprintf(text, sizeof text, "Assertion failed: %s", cond);
    } else {
        std::snprintf(text, sizeof text, "Assertion failed");
    }
    // The sink is called on this thread and has returned before the abort, which follows even when
    // a receiver drops the message.
    __android_log_write(ANDROID_LOG_FATAL, tag, text);
    std::abort();
}
