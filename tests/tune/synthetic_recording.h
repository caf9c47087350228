// Small getevent -t recordings for the tuning tests.
#ifndef QUILLON_TESTS_TUNE_SYNTHETIC_RECORDING_H
#define QUILLON_TESTS_TUNE_SYNTHETIC_RECORDING_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace tune_test {

struct frame {
    int32_t x;
    int32_t y;
};

// One stroke from 1000 s on, in the kernel's order: tracking id 0, the
// first position, BTN_TOUCH 1, then one frame every `frame_ms` with X and Y
// and SYN_REPORT, then the lift.
// `after_first_event` is written after the first event line (a tuning line,
// which takes effect only once the start-up has run on the first event).
std::string stroke_recording(const std::vector<frame>& frames, int frame_ms,
                             const std::string& after_first_event = "");

// A finger at rest on (x0, y0) for `still` frames, then swinging in x
// between x0 and x0 + amplitude, frame by frame, for `frames` frames.
std::vector<frame> resting_swing(int32_t x0, int32_t y0, int still, int frames, int32_t amplitude);

// A straight drag from (x0, y0) by (dx, dy) per frame.
std::vector<frame> drag(int32_t x0, int32_t y0, int frames, int32_t dx, int32_t dy);

// The two recordings the search tests share, written into `dir`: a finger
// at rest on (500, 800) for 6 frames that then swings by 6 px for
// `swing_frames` frames of 25 ms (swing.txt), and a drag from (300, 300) by
// (6, 3) px for `drag_frames` frames of 8 ms (drag.txt).
struct swing_and_drag {
    std::string swing;
    std::string drag;
};
swing_and_drag write_swing_and_drag(qt::scratch& dir, int swing_frames, int drag_frames);

// The scratch folder of support/scratch.h under the names these tests use.
using qt::read_file;
using qt::scratch;

}  // namespace tune_test

#endif
