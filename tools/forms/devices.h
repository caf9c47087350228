// The devices of a getevent recording of several devices ("add device N:
// /dev/input/eventK" headers, and the device path on each event line).
// The platform hands the library only the touch panel's events: by default
// that is the one device whose events hold ABS_MT_POSITION_X; the others'
// events are written through unchanged.
#ifndef QUILLON_REPLAY_DEVICES_H
#define QUILLON_REPLAY_DEVICES_H

#include <cstdint>
#include <string>
#include <vector>

namespace replay {

struct recorded_device {
    int number = 0;    // the N of "add device N:", else its place in the recording from 1
    std::string path;  // "/dev/input/event2"
    std::string name;  // from the "  name:" line after its header; may be empty
    uint64_t events = 0;
    bool touch = false;  // it reported ABS_MT_POSITION_X
};

// The devices of the getevent recording read from the descriptor's current
// place to its end, in the order they appear; the descriptor is set back
// where it was. False when the descriptor cannot be read or set back.
bool scan_getevent_devices(int descriptor, std::vector<recorded_device>& devices);

enum class device_pick {
    all,     // one device, or none named: every event reaches the library
    chosen,  // `path` alone reaches the library
    refused  // several touch devices and no --device, or no device matches it
};

// `wanted`: the --device value (a path, a name or a number), empty for the
// default. `message` says why on refused, with the devices listed.
device_pick pick_device(const std::vector<recorded_device>& devices, const std::string& wanted,
                        std::string& path, std::string& message);

// "/dev/input/event2 \"touchscreen\"" for messages and the report.
std::string describe_device(const recorded_device& device);

}  // namespace replay

#endif
