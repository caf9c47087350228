#include <cmath>

#include "workbench/figure_accumulators.h"
#include "workbench/figures.h"
#include "workbench/stretches.h"

namespace workbench {
namespace {

// Sum of squared distances of the points from their mean.
template <typename Pick>
double spread_sum(const stroke_frames& frames, const stretch& s, Pick pick) {
    vec mean;
    for (size_t i = s.first; i <= s.last; ++i) {
        mean = mean + pick(frames[i]);
    }
    mean = (1.0 / static_cast<double>(s.last - s.first + 1)) * mean;
    double sum = 0;
    for (size_t i = s.first; i <= s.last; ++i) {
        const vec d = pick(frames[i]) - mean;
        sum += dot(d, d);
    }
    return sum;
}

}  // namespace

void jitter_accumulator::add(const stroke_frames& frames) {
    for (const stretch& s : still_stretches(frames, settings_, pixel_density_)) {
        ++j_.stretches;
        j_.frames += s.last - s.first + 1;
        j_.duration_ms += frames[s.last].t_ms - frames[s.first].t_ms;
        output_sum_ += spread_sum(frames, s, [](const frame_point& f) { return f.output; });
        raw_sum_ += spread_sum(frames, s, [](const frame_point& f) { return f.raw; });
    }
}

jitter_figures jitter_accumulator::result() const {
    jitter_figures j = j_;
    if (j.frames == 0) {
        return j;
    }
    const double n = static_cast<double>(j.frames);
    j.output_rms_px = std::sqrt(output_sum_ / n);
    j.raw_rms_px = std::sqrt(raw_sum_ / n);
    j.ratio_defined = j.raw_rms_px > 0;
    j.ratio = j.ratio_defined ? j.output_rms_px / j.raw_rms_px : 0;
    return j;
}

jitter_figures jitter(const std::vector<stroke_frames>& strokes, const figure_settings& settings,
                      double pixel_density) {
    jitter_accumulator j(settings, pixel_density);
    for (const stroke_frames& frames : strokes) {
        j.add(frames);
    }
    return j.result();
}

}  // namespace workbench
