/*
 * Builds the text of small touch recordings in two steps: resting_swing and drag lay out one
 * position per frame, and stroke_recording plays such a list through a touch stream as a single
 * stroke.
 */
#include "tune/synthetic_recording.h"

#include "support/touch_stream.h"

namespace tune_test {

std::string stroke_recording(const std::vector<frame>& frames, int frame_ms,
                             const std::string& after_first_event) {
    qt::touch_stream stream(1000000, frame_ms);
    stream.down(frames.empty() ? 0 : frames[0].x, frames.empty() ? 0 : frames[0].y);
    // Frame 0 was the touch-down. An empty list still gives a stroke, down at (0, 0) and up.
    for (size_t i = 1; i < frames.size(); ++i) {
        stream.move(frames[i].x, frames[i].y);
    }
    stream.up();
    std::string out = qt::numeric_lines(stream.events());
    // Goes in at the start of the second line, so the text must bring its own line feed.
    out.insert(out.find('\n') + 1, after_first_event);
    return out;
}

std::vector<frame> resting_swing(int32_t x0, int32_t y0, int still, int frames, int32_t amplitude) {
    std::vector<frame> out(static_cast<size_t>(still), frame{x0, y0});
    for (int i = 0; i < frames; ++i) {
        out.push_back({x0 + (i % 2 == 0 ? amplitude : 0), y0});
    }
    return out;
}

std::vector<frame> drag(int32_t x0, int32_t y0, int frames, int32_t dx, int32_t dy) {
    std::vector<frame> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back({x0 + dx * i, y0 + dy * i});
    }
    return out;
}

swing_and_drag write_swing_and_drag(qt::scratch& dir, int swing_frames, int drag_frames) {
    return {
        dir.file("swing.txt", stroke_recording(resting_swing(500, 800, 6, swing_frames, 6), 25)),
        dir.file("drag.txt", stroke_recording(drag(300, 300, drag_frames, 6, 3), 8))};
}

}  // namespace tune_test
