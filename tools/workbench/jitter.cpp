#include <cmath>

#include "figures.h"
#include "stretches.h"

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

jitter_figures jitter(const std::vector<stroke_frames>& strokes, const figure_settings& settings,
                      double pixel_density) {
    jitter_figures j;
    double output_sum = 0;
    double raw_sum = 0;
    for (const stroke_frames& frames : strokes) {
        for (const stretch& s : still_stretches(frames, settings, pixel_density)) {
            ++j.stretches;
            j.frames += s.last - s.first + 1;
            j.duration_ms += frames[s.last].t_ms - frames[s.first].t_ms;
            output_sum += spread_sum(frames, s, [](const frame_point& f) { return f.output; });
            raw_sum += spread_sum(frames, s, [](const frame_point& f) { return f.raw; });
        }
    }
    if (j.frames == 0) {
        return j;
    }
    const double n = static_cast<double>(j.frames);
    j.output_rms_px = std::sqrt(output_sum / n);
    j.raw_rms_px = std::sqrt(raw_sum / n);
    j.ratio_defined = j.raw_rms_px > 0;
    j.ratio = j.ratio_defined ? j.output_rms_px / j.raw_rms_px : 0;
    return j;
}

}  // namespace workbench
