// Event streams of one finger as a multi-touch panel reports them: frames
// every 8 ms (with a little timing jitter), each holding the coordinates that
// changed and a SYN_REPORT. A stroke opens with the tracking id, the first
// coordinates and BTN_TOUCH 1, in the kernel's order, and closes with
// tracking id -1 and BTN_TOUCH 0.
#ifndef QUILLON_BENCH_STROKES_H
#define QUILLON_BENCH_STROKES_H

#include <linux/input-event-codes.h>

#include <string>
#include <vector>

#include "quillon.h"

namespace quillon_bench {

struct event_stream {
    std::string name;
    std::vector<input_event> events;
};

// The streams every case replays: "drag" (a slow diagonal drag, about
// 3.5 cm/s, with 1 px sensor noise), "fling" (a flick that speeds up to
// about 70 cm/s and lifts while still fast), "hold" (a resting finger with
// 2 px jitter) and "mix" (the three one after the other).
std::vector<event_stream> touch_streams();

// The same stream without its BTN_TOUCH events: the library never sees a
// touch-down, so it stays idle.
event_stream without_touch_keys(const event_stream& stream);

// How many of the stream's events are X or Y coordinates.
size_t coordinate_events(const event_stream& stream);

}  // namespace quillon_bench

#endif
