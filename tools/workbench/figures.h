// The quality figures of a run. Each is computed over all strokes given
// (a whole run, or one stroke) and pooled over them; the README defines
// them in words.
#ifndef QUILLON_WORKBENCH_FIGURES_H
#define QUILLON_WORKBENCH_FIGURES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frames.h"
#include "model.h"
#include "settings.h"

namespace workbench {

// Mean, 95th percentile (nearest rank) and maximum of a set of values.
struct summary {
    size_t count = 0;
    double mean = 0;
    double p95 = 0;
    double max = 0;
};
summary summarize(std::vector<double> values);

struct jitter_figures {
    size_t stretches = 0;
    size_t frames = 0;
    double duration_ms = 0;
    double output_rms_px = 0;  // RMS distance of the output from its stretch mean
    double raw_rms_px = 0;     // the same for the raw coordinate
    double ratio = 0;          // output over raw; defined only while raw_rms_px > 0
    bool ratio_defined = false;
};
jitter_figures jitter(const std::vector<stroke_frames>& strokes, const figure_settings& settings,
                      double pixel_density);

struct lag_figures {
    size_t stretches = 0;
    size_t frames = 0;
    double duration_ms = 0;
    double shift_ms = 0;     // the shift that best aligns the output with the raw path
    double trailing_px = 0;  // mean distance behind the raw point along the movement
};
lag_figures lag(const std::vector<stroke_frames>& strokes, const figure_settings& settings,
                double pixel_density);

// Which coordinate is held against the raw one latency_custom later.
enum class error_series {
    output,            // the library's output
    prediction_stage,  // the prediction's output, before the filter
    raw,               // the raw coordinate: no prediction and no filter
    other_output,      // the output of another run of the same recording
};

struct prediction_figures {
    size_t samples = 0;  // frames with the prediction on whose target lies within the stroke
    double min_latency_ms = 0;
    double max_latency_ms = 0;
    summary distance;    // px
    summary along;       // mean signed (positive: ahead of the target); p95 and max of its size
    summary across;      // size of the part across the movement
    size_t steps = 0;    // consecutive samples whose both steps have a direction
    size_t against = 0;  // of them, those whose step points against the real one
};
// `other` supplies the coordinates for error_series::other_output, frame
// by frame; when its strokes do not match frame for frame the figure stays
// empty.
prediction_figures prediction_error(const std::vector<stroke_frames>& strokes, error_series series,
                                    const figure_settings& settings,
                                    const std::vector<stroke_frames>* other = nullptr);

struct count_figures {
    uint64_t events = 0;
    uint64_t position_events = 0;
    uint64_t changed_events = 0;
    size_t strokes = 0;
    size_t samples = 0;  // position samples of the strokes' finger
};
count_figures counts(const run& r);

struct run_figures {
    count_figures counts;
    jitter_figures jitter;
    lag_figures lag;
    bool prediction_on = false;  // the prediction was on for at least one frame
    bool has_prediction_stage = false;
    bool has_without_prediction = false;
    prediction_figures error_output;
    prediction_figures error_prediction_stage;
    prediction_figures error_raw;
    prediction_figures error_without_prediction;
};
// `without_prediction`, when given, is a run of the same recording with the
// prediction off: its output is the reference "no prediction" figure.
run_figures compute_figures(const run& r, const figure_settings& settings = {},
                            const run* without_prediction = nullptr);

// The strokes of a run one at a time, from the first again after restart.
class stroke_source {
public:
    virtual ~stroke_source() = default;
    virtual bool restart() = 0;
    // False at the end of the strokes, or when they cannot be read (then
    // failed() says so).
    virtual bool next(stroke& s) = 0;
    virtual bool failed() const { return false; }
};

// The strokes of a run held in memory.
class held_strokes : public stroke_source {
public:
    explicit held_strokes(const run& r) : run_(r) {}
    bool restart() override {
        next_ = 0;
        return true;
    }
    bool next(stroke& s) override {
        if (next_ == run_.strokes.size()) {
            return false;
        }
        s = run_.strokes[next_++];
        return true;
    }

private:
    const run& run_;
    size_t next_ = 0;
};

// The same figures from strokes read one at a time (more than once), so
// that memory holds a stroke, not the run: `totals` gives the counts of
// the stream, the pixel density and whether the prediction's output was
// reported; its own strokes are not looked at. False when the strokes
// cannot be read.
bool compute_figures(const run& totals, stroke_source& strokes, stroke_source* without_prediction,
                     const figure_settings& settings, run_figures& out);

}  // namespace workbench

#endif
