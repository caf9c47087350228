// The figures look at a stroke frame by frame: one point per frame (the
// state after the frame's last position event), in panel pixels as doubles,
// with times in milliseconds from the stroke's first frame.
#ifndef QUILLON_WORKBENCH_FRAMES_H
#define QUILLON_WORKBENCH_FRAMES_H

#include <cmath>
#include <vector>

#include "run_data/model.h"

namespace workbench {

struct vec {
    double x = 0;
    double y = 0;
};

inline vec operator+(vec a, vec b) {
    return {a.x + b.x, a.y + b.y};
}
inline vec operator-(vec a, vec b) {
    return {a.x - b.x, a.y - b.y};
}
inline vec operator*(double k, vec a) {
    return {k * a.x, k * a.y};
}
inline double dot(vec a, vec b) {
    return a.x * b.x + a.y * b.y;
}
inline double cross(vec a, vec b) {
    return a.x * b.y - a.y * b.x;
}
inline double length(vec a) {
    return std::hypot(a.x, a.y);
}

struct frame_point {
    double t_ms = 0;
    vec raw;
    vec output;
    vec predicted;
    bool prediction_on = false;
    double latency_ms = 0;
    bool engaged = true;  // the library filtered the frame's last position
};

using stroke_frames = std::vector<frame_point>;

// A frame whose time stamp lies before the previous frame's is left out, so
// that times increase (or stay) along the result.
stroke_frames frames_of(const stroke& s);
std::vector<stroke_frames> frames_of(const run& r);

// The parts of each stroke where the library filtered every frame, each as
// a stroke of its own (times keep their origin). The figures look only at
// these: where the library did not engage, the output is the raw path.
std::vector<stroke_frames> engaged_parts(const std::vector<stroke_frames>& strokes);
// The same cut of `other`, a run of the same recording whose strokes match
// `by` frame for frame; `other` unchanged when they do not.
std::vector<stroke_frames> engaged_parts(const std::vector<stroke_frames>& by,
                                         const std::vector<stroke_frames>& other);

// The raw position at time t, linear between frames; before the first
// frame the first position, after the last the last.
vec raw_at(const stroke_frames& frames, double t_ms);

// The raw position at t between frame `after` - 1 and frame `after`,
// linear; raw_at's formula, for callers that track `after` themselves.
inline vec raw_between(const stroke_frames& frames, size_t after, double t_ms) {
    const frame_point& b = frames[after - 1];
    const frame_point& a = frames[after];
    const double span = a.t_ms - b.t_ms;
    if (span <= 0) {
        return a.raw;
    }
    const double k = (t_ms - b.t_ms) / span;
    return b.raw + k * (a.raw - b.raw);
}

// The same position, found from `after` (the first frame later than the
// time asked before, 0 at first) when the time moved forward, as it does
// along a stroke; `after` is updated. The result is raw_at's to the bit.
vec raw_at(const stroke_frames& frames, double t_ms, size_t& after);

}  // namespace workbench

#endif
