// Host stand-in for the platform log: the same call the library makes on the
// device, delivered to the sink of quillon_host/log_sink.h.
#ifndef QUILLON_HOST_ANDROID_LOG_H
#define QUILLON_HOST_ANDROID_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ANDROID_LOG_VERBOSE = 2,
    ANDROID_LOG_DEBUG = 3,
    ANDROID_LOG_INFO = 4,
    ANDROID_LOG_WARN = 5,
    ANDROID_LOG_ERROR = 6,
    ANDROID_LOG_FATAL = 7,
};

int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif
