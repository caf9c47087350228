/*
 * Measures how much the output and the raw input scatter while the finger rests, and reports both
 * with their ratio. The accumulator takes the still stretches of each filtered part, adds up
 * squared distances from each stretch's own mean, and takes the roots only in result(). The
 * gatherer feeds it stretches already found for the part, while the free function jitter has them
 * found from the frames. The rows and JSON functions then print the figures, treating a run
 * without settled frames as not measured.
 */
#include <cmath>

#include "workbench/figure_accumulators.h"
#include "workbench/figure_table.h"
#include "workbench/figures.h"
#include "workbench/stretches.h"

namespace workbench {
namespace {

// Sum of squared distances of the points from their mean.
template <typename Pick>
double spread_sum(const stroke_frames& frames, const settled_stretch& s, Pick pick) {
    // Both ends of the stretch are included and first must not exceed last, or the division for
    // the mean fails. Points (0, 0) and (2, 0) have the mean (1, 0) and give the sum 2.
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
    add(frames, still_parts(frames, settings_, pixel_density_));
}

void jitter_accumulator::add(const stroke_frames& frames, const std::vector<still_part>& stills) {
    for (const still_part& p : stills) {
        ++j_.stretches;
        // The duration covers the whole still stretch, also when its output never settled, while
        // the frame count and the sums take settled frames only.
        j_.duration_ms += frames[p.still.last].t_ms - frames[p.still.first].t_ms;
        // The settling after a stop is a figure of its own, not jitter.
        const settled_stretch& s = p.settled;
        if (!s.settled) {
            continue;
        }
        j_.frames += s.last - s.first + 1;
        // Each stretch is measured about its own mean, so resting at different places on the panel
        // does not count as jitter.
        output_sum_ += spread_sum(frames, s, [](const frame_point& f) { return f.output; });
        raw_sum_ += spread_sum(frames, s, [](const frame_point& f) { return f.raw; });
    }
}

jitter_figures jitter_accumulator::result() const {
    jitter_figures j = j_;
    if (j.frames == 0) {
        return j;
    }
    // Pooling divides the total of the squares by the total of the frames, so longer stretches
    // weigh more: sums 2 over 2 frames and 16 over 6 frames give sqrt(18 / 8) = 1.5 px.
    const double n = static_cast<double>(j.frames);
    j.output_rms_px = std::sqrt(output_sum_ / n);
    j.raw_rms_px = std::sqrt(raw_sum_ / n);
    // A raw input that never moved has spread 0; the flag keeps the ratio from dividing by it.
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

namespace {

class jitter_gatherer : public figure_gatherer {
public:
    explicit jitter_gatherer(const figure_context& c)
        : jitter_(c.settings, c.header.pixel_density) {}
    void add(const figure_stroke& s) override {
        for (size_t p = 0; p < s.parts.size(); ++p) {
            // Index p must name the same part in both, since the stretches hold frame indices into
            // that part.
            jitter_.add(s.parts[p], s.stills.of(p));
        }
    }
    bool result(run_figures& out, bool) override {
        out.jitter = jitter_.result();
        return true;
    }

private:
    jitter_accumulator jitter_;
};

std::unique_ptr<figure_gatherer> jitter_gatherer_of(const figure_context& context) {
    return std::make_unique<jitter_gatherer>(context);
}

// Why a run has no spread.
std::string not_still(const jitter_figures& j) {
    // Reached only with no settled frame; the stretch count tells whether the finger never rested
    // or the output never settled.
    return j.stretches == 0 ? "not measured: no still stretch" : "not measured: never settled";
}

void jitter_rows(stats_rows& rows) {
    rows.section("jitter, finger still");
    rows.add("still stretches", [](const run_figures& f) {
        return count_cell(f.jitter.stretches) + ", " + seconds_cell(f.jitter.duration_ms);
    });
    rows.add("output RMS spread (px)", [](const run_figures& f) {
        return f.jitter.frames ? fixed(f.jitter.output_rms_px, 2) : not_still(f.jitter);
    });
    // Applies to the output row just added, so no other row may come between. The raw spread below
    // is not compared.
    rows.compared(
        better_when::smaller, [](const run_figures& f) { return f.jitter.frames > 0; },
        [](const run_figures& f) { return f.jitter.output_rms_px; });
    rows.add("raw RMS spread (px)", [](const run_figures& f) {
        return f.jitter.frames ? fixed(f.jitter.raw_rms_px, 2) : not_still(f.jitter);
    });
    rows.add("output / raw", [](const run_figures& f) {
        // Settled frames without a defined ratio mean a raw spread of 0, which gets its own
        // reason.
        return f.jitter.ratio_defined ? fixed(f.jitter.ratio, 2)
               : f.jitter.frames      ? std::string("not measured: the raw input does not move")
                                      : not_still(f.jitter);
    });
    rows.compared(
        better_when::smaller, [](const run_figures& f) { return f.jitter.ratio_defined; },
        [](const run_figures& f) { return f.jitter.ratio; });
}

void jitter_json(json_object& o, const run_figures& f) {
    json_object jitter;
    jitter.count("stretches", f.jitter.stretches);
    jitter.count("frames", f.jitter.frames);
    jitter.number("duration_ms", f.jitter.duration_ms);
    // The stored 0 would read as a perfect result, so NaN marks a spread that was not measured.
    jitter.number("output_rms_px", f.jitter.frames ? f.jitter.output_rms_px : std::nan(""));
    jitter.number("raw_rms_px", f.jitter.frames ? f.jitter.raw_rms_px : std::nan(""));
    jitter.number("ratio", f.jitter.ratio_defined ? f.jitter.ratio : std::nan(""));
    o.field("jitter", jitter.done());
}

}  // namespace

// The null entry means this share never asks for its own thread, and false that it does not use
// the run without the prediction.
const figure_share jitter_shares[] = {{jitter_gatherer_of, nullptr, false}};

// A const at namespace scope is local to its file by default; extern lets the family table refer
// to this entry.
extern const figure_family jitter_family = {
    "jitter, finger still", true, jitter_shares, 1, jitter_rows, jitter_json};

}  // namespace workbench
