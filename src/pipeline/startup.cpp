#include "pipeline/startup.h"

#include <cutils/properties.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "log/log.h"
#include "pipeline/device_params.h"
#include "state/filter_tables.h"
#include "state/state.h"

namespace {

const char touch_device[] = "/dev/touch";
const char version[] = "Quillon-zephyr-v2";
const char zephyr_platform[] = "qh2284";

// Opens the device and reads the record from the driver. Returns the open
// descriptor, or -1 (after its message, with nothing left open) when the
// device cannot be opened, does not answer, or disables the filter.
int read_device_params(touch_device_params* params) {
    const int fd = open(touch_device, O_RDWR);
    if (fd < 0) {
        QERROR("Couldn't open '%s' (%s)", touch_device, strerror(errno));
        return -1;
    }
    // The driver fills all 68 bytes; only what it returns is read.
    unsigned char record[TOUCH_DEVICE_PARAMS_BYTES];
    if (ioctl(fd, TOUCH_PARAMS_IOCTL, record) < 0) {
        QERROR("ioctl error '%s' (%s)", touch_device, strerror(errno));
        close(fd);
        return -1;
    }
    *params = decode_device_params(record);
    if (params->enable != 1) {
        QERROR("disable");
        close(fd);
        return -1;
    }
    return fd;
}

bool thresholds_ascending(const touch_device_params& params) {
    const uint32_t t0 = static_cast<uint32_t>(params.VECLOCITY_THRESHOLD[0]);
    const uint32_t t1 = static_cast<uint32_t>(params.VECLOCITY_THRESHOLD[1]);
    const uint32_t t2 = static_cast<uint32_t>(params.VECLOCITY_THRESHOLD[2]);
    return t0 < t1 && t1 < t2;
}

// Installs every weight row that sums to 100 percent and the thresholds when
// they rise strictly, into the active tables and their restore copies.
void install_filter_tables(const touch_device_params& params) {
    pthread_mutex_lock(&filterara_lock);
    for (int row = 0; row < 3; ++row) {
        const int32_t* w = params.w_w[row];
        QERROR(" param:filter.w_w[%d]:%d,%d,%d,%d", row, w[0], w[1], w[2], w[3]);
        QERROR(" param:filter.VECLOCITY_THRESHOLD[%d]:%d", row, params.VECLOCITY_THRESHOLD[row]);
        const uint32_t sum = static_cast<uint32_t>(w[0]) + static_cast<uint32_t>(w[1]) +
                             static_cast<uint32_t>(w[2]) + static_cast<uint32_t>(w[3]);
        if (sum == 100u) {
            for (int j = 0; j < 4; ++j) {
                const float weight = static_cast<float>(w[j]) / 100.0f;
                QERROR(" param:filter.w_w[%d][%d]:%f", row, j, static_cast<double>(weight));
                w_velocity[row][j] = weight;
                default_w_velocity[row][j] = weight;
            }
        } else {
            QERROR(" param:filter.w_w is not fitable:");
        }
        if (thresholds_ascending(params)) {
            velocity[row] = params.VECLOCITY_THRESHOLD[row];
            default_velocity[row] = params.VECLOCITY_THRESHOLD[row];
        } else {
            QERROR(" param:filter.VECLOCITY_THRESHOLD is not fitable:");
        }
    }
    filter_tables_published();
    pthread_mutex_unlock(&filterara_lock);
}

// On the prediction platform, the level comes from its property: "0" to
// "3" exactly, anything else (unset included) gives level 2.
void apply_platform_level() {
    char value[PROPERTY_VALUE_MAX];
    property_get("ro.hardware", value, "");
    if (strcmp(value, zephyr_platform) != 0) {
        return;
    }
    QERROR("plat:%s", value);
    memset(value, 0, sizeof value);
    property_get("sys.input.TouchZephyrLevel", value, "");
    int32_t level = 2;
    if (strcmp(value, "0") == 0) {
        level = 0;
    } else if (strcmp(value, "1") == 0) {
        level = 1;
    } else if (strcmp(value, "2") == 0) {
        level = 2;
    } else if (strcmp(value, "3") == 0) {
        level = 3;
    }
    setZephyrLevel(level);
}

}  // namespace

bool load_device_params() {
    filter_initialized = 1;
    touch_device_params params;
    const int fd = read_device_params(&params);
    if (fd < 0) {
        return false;
    }
    touch_pixel_density = params.TOUCH_PIXEL_DENSITY;
    filter_support = params.enable;
    install_filter_tables(params);
    QERROR(" param: TOUCH_PIXEL_DENSITY:%d, enable status:%d", params.TOUCH_PIXEL_DENSITY,
           params.enable);
    close(fd);
    apply_platform_level();
    QERROR(":init success version:%s, latency_custom: %f, zephyr_enable:%d", version,
           latency_custom.load(std::memory_order_relaxed),
           zephyr_enable.load(std::memory_order_relaxed));
    return true;
}
