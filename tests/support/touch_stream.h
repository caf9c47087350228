// Touch streams for the tests: frames of one moving finger with its
// touch-down and lift, tracking ids and time stamps, built frame by frame
// and written either as events for the library (support/library.h's
// input_events) or as getevent lines for the tools.
#ifndef QUILLON_TEST_TOUCH_STREAM_H
#define QUILLON_TEST_TOUCH_STREAM_H

#include <cstdint>
#include <string>
#include <vector>

namespace qt {

// One event of a test stream.
struct ev {
    int32_t ms;  // time in milliseconds
    uint16_t type;
    uint16_t code;
    int32_t value;
};

// Where BTN_TOUCH stands in the touch-down's frame. The kernel writes the
// contact first: tracking id, X, Y, then BTN_TOUCH 1 and SYN_REPORT;
// key_first puts BTN_TOUCH 1 before the tracking id. The lift is the same
// in both: tracking id -1, BTN_TOUCH 0, SYN_REPORT.
enum class touch_order { kernel, key_first };

class touch_stream {
public:
    // The clock starts at `start_ms`; move() and up() each take one frame
    // of `frame_ms`.
    explicit touch_stream(int32_t start_ms = 10000, int32_t frame_ms = 8,
                          touch_order order = touch_order::kernel);

    // The finger lands on (x, y) with `tracking_id`, in a frame at the
    // current time.
    touch_stream& down(int32_t x, int32_t y, int32_t tracking_id = 0);
    // The next frame, one frame later: X, Y, SYN_REPORT.
    touch_stream& move(int32_t x, int32_t y);
    // The lift, in a frame of its own one frame later.
    touch_stream& up();

    // The pieces frames are made of, for streams the three above do not
    // give: the clock moved on by `ms` (0 repeats a time stamp, a negative
    // step goes back), X and Y at the current time, SYN_REPORT, and any one
    // event.
    touch_stream& wait(int32_t ms);
    touch_stream& position(int32_t x, int32_t y);
    touch_stream& sync();
    touch_stream& event(uint16_t type, uint16_t code, int32_t value);

    int32_t now_ms() const { return ms_; }
    const std::vector<ev>& events() const { return events_; }

private:
    int32_t ms_;
    int32_t frame_ms_;
    touch_order order_;
    std::vector<ev> events_;
};

// One `getevent -t` line, "[    SEC.USEC] TYPE CODE VALUE" in hex, without
// its line feed.
std::string getevent_line(int32_t sec, int32_t usec, uint16_t type, uint16_t code, int32_t value);

// The events as `getevent -lt` lines (labels padded as getevent pads them)
// or as `getevent -t` lines. The labelled form knows the codes of a touch
// stream (SYN_REPORT, BTN_TOUCH, the slot, tracking id and positions) and
// refuses others (std::invalid_argument); a key's 1 and 0 are DOWN and UP,
// any other value is written in hex.
std::string labelled_lines(const std::vector<ev>& events);
std::string numeric_lines(const std::vector<ev>& events);

}  // namespace qt

#endif
