// The touch panel's driver behind "/dev/touch" on the host: it answers the
// library's open and parameter ioctl with a record a test or tool chooses.
#ifndef QUILLON_HOST_TOUCH_DRIVER_H
#define QUILLON_HOST_TOUCH_DRIVER_H

#include <cstdint>

namespace quillon_host {

enum { TOUCH_RECORD_FIELDS = 17, TOUCH_RECORD_BYTES = 68 };

enum class touch_mode {
    absent,       // open fails with ENOENT (the state until a record is given)
    ioctl_error,  // open succeeds, the parameter ioctl fails with ENOTTY
    record,       // the ioctl returns the record
};

// The 17 fields in record order (enable, density, weight rows 0 to 2,
// thresholds 0 to 2), written little-endian; switches to touch_mode::record.
void touch_set_record(const int32_t fields[TOUCH_RECORD_FIELDS]);
// The record as its 68 bytes; switches to touch_mode::record.
void touch_set_record_bytes(const unsigned char bytes[TOUCH_RECORD_BYTES]);
void touch_set_mode(touch_mode mode);

// How often "/dev/touch" was opened, and how many of its descriptors are
// still open.
int touch_open_count();
int touch_open_descriptors();

// The device record the replay tool uses when none is given.
extern const int32_t default_touch_record[TOUCH_RECORD_FIELDS];

}  // namespace quillon_host

#endif
