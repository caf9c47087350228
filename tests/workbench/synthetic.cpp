/*
 * Turns functions of time into strokes and runs with known answers: sampled evaluates the paths at
 * evenly spaced times, stroke_of makes each resulting frame one sample, and run_of gathers strokes
 * under a pixel density. frames_of_strokes then passes such a run through workbench::frames_of.
 */
#include "workbench/synthetic.h"

#include <cmath>

namespace wt {

workbench::stroke stroke_of(const std::vector<synthetic_frame>& frames) {
    workbench::stroke s;
    uint32_t frame = 0;
    for (const synthetic_frame& f : frames) {
        workbench::sample sample;
        // Rounding keeps a product that falls just under a whole microsecond from being cut to the
        // one below.
        sample.time_us = std::llround(f.t_ms * 1000.0);
        sample.frame = frame++;
        sample.raw = f.raw;
        sample.output = f.output;
        sample.predicted = f.predicted;
        sample.prediction_on = f.prediction_on;
        sample.latency_ms = f.latency_ms;
        s.samples.push_back(sample);
    }
    return s;
}

std::vector<synthetic_frame> sampled(int count, double period_ms, const path& raw,
                                     const path& output) {
    std::vector<synthetic_frame> frames;
    for (int i = 0; i < count; ++i) {
        const double t = i * period_ms;
        synthetic_frame f{t, raw(t), output(t), raw(t)};
        frames.push_back(f);
    }
    return frames;
}

workbench::run run_of(std::vector<workbench::stroke> strokes, double pixel_density) {
    workbench::run r;
    r.label = "synthetic";
    r.pixel_density = pixel_density;
    r.strokes = std::move(strokes);
    return r;
}

std::vector<workbench::stroke_frames> frames_of_strokes(const workbench::run& r) {
    return workbench::frames_of(r);
}

}  // namespace wt
