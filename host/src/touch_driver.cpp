// Host touch driver. On host builds the library is linked with
// --wrap=open,--wrap=ioctl,--wrap=close, so its own calls of these three
// reach the functions below; "/dev/touch" and its descriptors are answered
// here, every other path and descriptor goes to the real system calls.
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <set>

#include "pipeline/device_params.h"
#include "quillon_host/touch_driver.h"

namespace quillon_host {

// The installed header states the record's size for programs that drive the
// library without its sources; it is the library's record.
static_assert(TOUCH_RECORD_FIELDS == RECORD_FIELDS && TOUCH_RECORD_BYTES == RECORD_BYTES,
              "the host driver answers with the library's device record");

const int32_t default_touch_record[TOUCH_RECORD_FIELDS] = {
    1, 146, 10, 20, 30, 40, 10, 10, 20, 60, 0, 10, 20, 70, 10, 30, 40,
};

namespace {

constexpr unsigned long touch_params_request = TOUCH_PARAMS_IOCTL;

std::mutex driver_mutex;
touch_mode mode = touch_mode::absent;
unsigned char record[TOUCH_RECORD_BYTES];
int opens = 0;
std::set<int>& descriptors() {
    static std::set<int> open_descriptors;
    return open_descriptors;
}

bool is_touch_descriptor(int fd) {
    std::lock_guard<std::mutex> hold(driver_mutex);
    return descriptors().count(fd) != 0;
}

}  // namespace

void touch_set_record(const int32_t fields[TOUCH_RECORD_FIELDS]) {
    unsigned char bytes[TOUCH_RECORD_BYTES];
    for (int i = 0; i < TOUCH_RECORD_FIELDS; ++i) {
        const uint32_t field = static_cast<uint32_t>(fields[i]);
        for (int b = 0; b < 4; ++b) {
            bytes[4 * i + b] = static_cast<unsigned char>(field >> (8 * b));
        }
    }
    touch_set_record_bytes(bytes);
}

void touch_set_record_bytes(const unsigned char bytes[TOUCH_RECORD_BYTES]) {
    std::lock_guard<std::mutex> hold(driver_mutex);
    std::memcpy(record, bytes, TOUCH_RECORD_BYTES);
    mode = touch_mode::record;
}

void touch_set_mode(touch_mode new_mode) {
    std::lock_guard<std::mutex> hold(driver_mutex);
    mode = new_mode;
}

int touch_open_count() {
    std::lock_guard<std::mutex> hold(driver_mutex);
    return opens;
}

int touch_open_descriptors() {
    std::lock_guard<std::mutex> hold(driver_mutex);
    return static_cast<int>(descriptors().size());
}

}  // namespace quillon_host

using namespace quillon_host;

extern "C" int __wrap_open(const char* path, int flags, ...) {
    mode_t create_mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        create_mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (std::strcmp(path, "/dev/touch") != 0) {
        return open(path, flags, create_mode);
    }
    std::lock_guard<std::mutex> hold(driver_mutex);
    ++opens;
    if (mode == touch_mode::absent) {
        errno = ENOENT;
        return -1;
    }
    // A real descriptor, so that it cannot collide with any other.
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        descriptors().insert(fd);
    }
    return fd;
}

extern "C" int __wrap_ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (!is_touch_descriptor(fd)) {
        return ioctl(fd, request, argument);
    }
    std::lock_guard<std::mutex> hold(driver_mutex);
    if (mode != touch_mode::record || request != touch_params_request) {
        errno = ENOTTY;
        return -1;
    }
    std::memcpy(argument, record, TOUCH_RECORD_BYTES);
    return 0;
}

extern "C" int __wrap_close(int fd) {
    {
        std::lock_guard<std::mutex> hold(driver_mutex);
        descriptors().erase(fd);
    }
    return close(fd);
}
