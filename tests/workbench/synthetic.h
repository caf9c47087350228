// Strokes whose figures are known in advance: built frame by frame from
// functions of time, one sample per frame.
#ifndef QUILLON_WORKBENCH_TEST_SYNTHETIC_H
#define QUILLON_WORKBENCH_TEST_SYNTHETIC_H

#include <functional>
#include <vector>

#include "workbench/frames.h"
#include "run_data/model.h"

namespace wt {

struct synthetic_frame {
    double t_ms;
    workbench::point raw;
    workbench::point output;
    workbench::point predicted;
    bool prediction_on = false;
    double latency_ms = 30;
};

// A stroke with one sample per frame, at the given times.
workbench::stroke stroke_of(const std::vector<synthetic_frame>& frames);

// Frames every `period_ms` for `count` frames; `raw` and `output` give the
// coordinates at a time in milliseconds.
using path = std::function<workbench::point(double t_ms)>;
std::vector<synthetic_frame> sampled(int count, double period_ms, const path& raw,
                                     const path& output);

workbench::run run_of(std::vector<workbench::stroke> strokes, double pixel_density = 146);

// frames_of for one stroke, as the figures take it.
std::vector<workbench::stroke_frames> frames_of_strokes(const workbench::run& r);

}  // namespace wt

#endif
