// Host stand-in for the platform log: the platform's log calls, delivered to
// the sink of quillon_host/log_sink.h. Each call behaves as the platform
// documents it; there is one log, so the buffer of the _buf_ calls is not
// told apart, and no tag is filtered.
#ifndef QUILLON_HOST_ANDROID_LOG_H
#define QUILLON_HOST_ANDROID_LOG_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

// The priorities, lowest to highest.
typedef enum android_LogPriority {
    ANDROID_LOG_UNKNOWN = 0,
    ANDROID_LOG_DEFAULT,
    ANDROID_LOG_VERBOSE,
    ANDROID_LOG_DEBUG,
    ANDROID_LOG_INFO,
    ANDROID_LOG_WARN,
    ANDROID_LOG_ERROR,
    ANDROID_LOG_FATAL,
    ANDROID_LOG_SILENT,
} android_LogPriority;

// The log buffers.
typedef enum log_id {
    LOG_ID_MIN = 0,
    LOG_ID_MAIN = 0,
    LOG_ID_RADIO = 1,
    LOG_ID_EVENTS = 2,
    LOG_ID_SYSTEM = 3,
    LOG_ID_CRASH = 4,
    LOG_ID_STATS = 5,
    LOG_ID_SECURITY = 6,
    LOG_ID_KERNEL = 7,
    LOG_ID_MAX
} log_id_t;

// The buffer a call without one writes to.
#define LOG_ID_DEFAULT -1

// Writes `text` under `tag` at `prio`; returns 1 when it was logged.
int __android_log_write(int prio, const char* tag, const char* text);

// Formats a message as printf does and writes it.
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// __android_log_print with a va_list.
int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));

// Writes the message (or, without a format, "Assertion failed: COND") at
// fatal priority, then aborts.
void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...)
    __attribute__((__noreturn__)) __attribute__((format(printf, 3, 4)));

// The same calls naming a buffer.
int __android_log_buf_write(int bufID, int prio, const char* tag, const char* text);
int __android_log_buf_print(int bufID, int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

#ifdef __cplusplus
}
#endif

#endif
