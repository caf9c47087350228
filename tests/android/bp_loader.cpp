// Starts the library built from Android.bp, on a machine without the
// platform: this program supplies what the platform would, property_get
// (which a Linux port of libcutils lacks) and a touch device answering the
// library's parameter request with the default record, then hands the
// library one touch-down so that it starts up. Its messages go through the
// log library it was linked with.
#include <errno.h>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <stdarg.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "quillon.h"

namespace {

const int32_t touch_record[17] = {1,  146, 10, 20, 30, 40, 10, 10, 20,
                                  60, 0,   10, 20, 70, 10, 30, 40};
constexpr unsigned long touch_params_request = 0xC0444102ul;
int touch_fd = -1;

long forward_open(const char* path, int flags, mode_t mode) {
    return syscall(SYS_openat, AT_FDCWD, path, flags, mode);
}

}  // namespace

// The properties: every one unset, so each read gives its default.
extern "C" int property_get(const char*, char* value, const char* default_value) {
    const char* source = default_value != nullptr ? default_value : "";
    const size_t length = strnlen(source, 91);
    memcpy(value, source, length);
    value[length] = '\0';
    return static_cast<int>(length);
}

// The library's open, ioctl and close reach these before the C library's.
// "/dev/touch" opens a descriptor of /dev/null that answers the parameter
// request; everything else is the system call.
extern "C" int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (strcmp(path, "/dev/touch") == 0) {
        touch_fd = static_cast<int>(forward_open("/dev/null", O_RDWR, 0));
        return touch_fd;
    }
    return static_cast<int>(forward_open(path, flags, mode));
}

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = (flags & O_CREAT) != 0 ? va_arg(args, int) : 0;
    va_end(args);
    return open64(path, flags, mode);
}

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (fd == touch_fd && touch_fd >= 0) {
        if (request != touch_params_request) {
            errno = ENOTTY;
            return -1;
        }
        memcpy(argument, touch_record, sizeof touch_record);
        return 0;
    }
    return static_cast<int>(syscall(SYS_ioctl, fd, request, argument));
}

extern "C" int close(int fd) {
    if (fd == touch_fd) {
        touch_fd = -1;
    }
    return static_cast<int>(syscall(SYS_close, fd));
}

int main() {
    input_event down{};
    quillon_set_event_time(down, 1, 0);
    down.type = EV_KEY;
    down.code = BTN_TOUCH;
    down.value = 1;
    touch_driver_event_filter(&down);
    return 0;
}
