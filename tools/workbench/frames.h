// The figures look at a stroke frame by frame: one point per frame (the
// state after the frame's last position event), in panel pixels as doubles,
// with times in milliseconds from the stroke's first frame.
#ifndef QUILLON_WORKBENCH_FRAMES_H
#define QUILLON_WORKBENCH_FRAMES_H

#include <cmath>
#include <vector>

#include "model.h"

namespace workbench {

struct vec {
    double x = 0;
    double y = 0;
};

inline vec operator+(vec a, vec b) { return {a.x + b.x, a.y + b.y}; }
inline vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y}; }
inline vec operator*(double k, vec a) { return {k * a.x, k * a.y}; }
inline double dot(vec a, vec b) { return a.x * b.x + a.y * b.y; }
inline double cross(vec a, vec b) { return a.x * b.y - a.y * b.x; }
inline double length(vec a) { return std::hypot(a.x, a.y); }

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

}  // namespace workbench

#endif
