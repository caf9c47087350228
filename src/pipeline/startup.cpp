#include "pipeline/startup.h"

#include <cutils/properties.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "filter/filter_tables.h"
#include "log/log.h"
#include "log/messages.h"
#include "pipeline/device_params.h"
#include "prediction/prediction_state.h"
#include "shared/density.h"
#include "shared/event_gate.h"
#include "shared/version.h"
#include "tuning/device_record.h"

int32_t startup_attempted = 0;
int32_t device_enabled = -1;

namespace {

const char touch_device[] = "/dev/touch";
const char version[] = QUILLON_VERSION;
const char zephyr_platform[] = "qh2284";

// Opens the device and reads the record from the driver. Returns the open
// descriptor, or -1 (after its message, with nothing left open) when the
// device cannot be opened, does not answer, or disables the filter.
int read_device_params(touch_device_params* params) {
    const int fd = open(touch_device, O_RDWR);
    if (fd < 0) {
        QERROR(MSG_OPEN_FAILED, touch_device, strerror(errno));
        return -1;
    }
    // The driver fills the whole record; only what it returns is read.
    unsigned char record[TOUCH_DEVICE_PARAMS_BYTES];
    if (ioctl(fd, TOUCH_PARAMS_IOCTL, record) < 0) {
        QERROR(MSG_IOCTL_FAILED, touch_device, strerror(errno));
        close(fd);
        return -1;
    }
    *params = decode_device_params(record);
    if (!record_enables(params->enable)) {
        QERROR(MSG_DISABLED);
        close(fd);
        return -1;
    }
    return fd;
}

// The four-weight message below prints one row of the
// driver's record, whose rows have four weights (see tuning/device_record.h).
static_assert(RECORD_ROW_WEIGHTS == 4, "the row messages print four weights");

// Installs every weight row that sums to 100 percent and the thresholds when
// they rise strictly, into the active tables and their restore copies.
void install_filter_tables(const touch_device_params& params) {
    change_filter_tables([&params] {
        for (int row = 0; row < SPEED_CLASSES; ++row) {
            const int32_t* w = params.weight_rows[row];
            QERROR(MSG_PARAM_ROW, row, w[0], w[1], w[2], w[3]);
            QERROR(MSG_PARAM_THRESHOLD, row, params.thresholds[row]);
            if (weight_row_accepted(w)) {
                for (int j = 0; j < RECORD_ROW_WEIGHTS; ++j) {
                    const float weight = static_cast<float>(w[j]) / 100.0f;
                    QERROR(MSG_PARAM_WEIGHT, row, j, static_cast<double>(weight));
                    w_velocity[row][j] = weight;
                    default_w_velocity[row][j] = weight;
                }
            } else {
                QERROR(MSG_PARAM_ROW_REFUSED);
            }
            if (thresholds_accepted(params.thresholds)) {
                velocity[row] = params.thresholds[row];
                default_velocity[row] = params.thresholds[row];
            } else {
                QERROR(MSG_PARAM_THRESHOLDS_REFUSED);
            }
        }
        return true;
    });
}

// On the prediction platform, the level comes from its property: "0" to
// "3" exactly, anything else (unset included) gives level 2.
void apply_platform_level() {
    char value[PROPERTY_VALUE_MAX];
    property_get("ro.hardware", value, "");
    if (strcmp(value, zephyr_platform) != 0) {
        return;
    }
    QERROR(MSG_PLATFORM, value);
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
    startup_attempted = 1;
    // Passive until the device enables the filter.
    gate_set(GATE_PASSIVE);
    gate_clear(GATE_UNSTARTED);
    touch_device_params params;
    const int fd = read_device_params(&params);
    if (fd < 0) {
        return false;
    }
    set_touch_pixel_density(params.pixel_density);
    device_enabled = params.enable;
    gate_clear(GATE_PASSIVE);
    install_filter_tables(params);
    QERROR(MSG_PARAM_DENSITY, params.pixel_density, params.enable);
    close(fd);
    apply_platform_level();
    QERROR(MSG_INIT_SUCCESS, version, latency_custom.load(std::memory_order_relaxed),
           zephyr_enabled());
    return true;
}

#if defined(QUILLON_HOST_RESET)
#include "reset/load_time_copy.h"

namespace {
const load_time_copies load_state(startup_attempted, device_enabled);
}  // namespace

void startup_load_reset() {
    load_state.restore();
    gate_load_reset(GATE_UNSTARTED | GATE_PASSIVE, GATE_UNSTARTED);
}
#endif
