// Finding the stretches of a stroke where the finger holds still or moves
// steadily, on the raw frames. Both searches run from the stroke's start and
// take the longest stretch that begins at a frame before moving past it, so
// stretches never overlap.
#ifndef QUILLON_WORKBENCH_STRETCHES_H
#define QUILLON_WORKBENCH_STRETCHES_H

#include <cstddef>
#include <vector>

#include "workbench/frames.h"
#include "workbench/settings.h"

namespace workbench {

struct stretch {
    size_t first = 0;  // frame indices, both included
    size_t last = 0;
    vec direction;  // steady stretches: unit vector of the fitted velocity
    double speed_px_ms = 0;
};

std::vector<stretch> still_stretches(const stroke_frames& frames, const figure_settings& settings,
                                     double pixel_density);
// The frames of a still stretch once the output has settled: from the
// first frame from which every output point to the stretch's end lies
// within the still range, on each axis, of the output's mean over the
// stretch's later half (its frames from the middle on): as every raw point
// of the stretch lies within that range of the raw mean. `settled` is false when that
// leaves fewer than still_min_frames frames: the output never came to rest
// there.
struct settled_stretch {
    size_t first = 0;  // the first settled frame; the frames before it are the settling
    size_t last = 0;
    bool settled = false;
};
settled_stretch settled_part(const stroke_frames& frames, const stretch& still,
                             const figure_settings& settings, double pixel_density);

// A still stretch with its settled frames: settled_part's when the settling
// is kept apart (settings.settling_apart), else the whole stretch.
struct still_part {
    stretch still;
    settled_stretch settled;
};
std::vector<still_part> still_parts(const stroke_frames& frames, const figure_settings& settings,
                                    double pixel_density);

// The still parts of each filtered part of the stroke at hand, found when a
// figure first asks for them and kept for the stroke's other figures (the
// jitter, the settling, the rest offset), so that they are searched once.
class stroke_stills {
public:
    stroke_stills(const figure_settings& settings, double pixel_density)
        : settings_(settings), pixel_density_(pixel_density) {}
    // A new stroke, whose parts outlive the calls of of().
    void next_stroke(const std::vector<stroke_frames>& parts);
    const std::vector<still_part>& of(size_t part);

private:
    const figure_settings& settings_;
    double pixel_density_;
    const std::vector<stroke_frames>* parts_ = nullptr;
    std::vector<std::vector<still_part>> found_;
    std::vector<bool> have_;
};

std::vector<stretch> steady_stretches(const stroke_frames& frames, const figure_settings& settings,
                                      double pixel_density);

}  // namespace workbench

#endif
