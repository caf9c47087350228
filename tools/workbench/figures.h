// The quality figures of a run. Each is computed over all strokes given
// (a whole run, or one stroke) and pooled over them; the README defines
// them in words.
#ifndef QUILLON_WORKBENCH_FIGURES_H
#define QUILLON_WORKBENCH_FIGURES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "workbench/frames.h"
#include "run_data/model.h"
#include "workbench/settings.h"

namespace workbench {

// Mean, 95th percentile (nearest rank) and maximum of a set of values.
struct summary {
    size_t count = 0;
    double mean = 0;
    double p95 = 0;
    double max = 0;
};
// Defined beside the value pool (value_pool.cpp), which summarizes with it.
summary summarize(std::vector<double> values);

struct jitter_figures {
    size_t stretches = 0;
    size_t frames = 0;  // of the stretches' settled parts (settled_part), which the spreads cover
    double duration_ms = 0;
    double output_rms_px = 0;  // RMS distance of the output from its stretch mean
    double raw_rms_px = 0;     // the same for the raw coordinate
    double ratio = 0;          // output over raw; defined only while raw_rms_px > 0
    bool ratio_defined = false;
};
jitter_figures jitter(const std::vector<stroke_frames>& strokes, const figure_settings& settings,
                      double pixel_density);

// The settling after a stop: per still stretch that begins after its
// part's first frame (the finger came to rest after moving), the time from
// its first frame to its first settled one (settled_part).
struct settling_figures {
    bool measured = false;  // figure_settings::settling_apart was on
    size_t stops = 0;
    size_t settled = 0;      // of them, those whose output settled
    summary settle_ms;       // over the stops that settled
    double left_out_ms = 0;  // of every still stretch, the time before its output settled
};

// Where the output rests: per still stretch whose output settled, the
// distance between the means of the output and of the raw input over its
// settled frames. A standing offset the jitter cannot show.
struct rest_offset_figures {
    bool measured = false;  // figure_settings::settling_apart was on
    size_t stretches = 0;
    summary offset_px;
};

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

// The error of one frame against the raw point latency_custom later, as
// prediction_error takes it: defined on frames with the prediction on
// whose target lies within the stroke; along and across where the finger
// moved at least direction_min_px toward the target.
struct frame_error {
    bool defined = false;
    vec error;  // px, value minus target
    bool has_direction = false;
    double along = 0;   // signed, positive ahead of the target
    double across = 0;  // signed, positive to the left of the movement
};
std::vector<frame_error> frame_errors(const stroke_frames& frames, error_series series,
                                      const figure_settings& settings,
                                      const stroke_frames* other = nullptr);

// Prediction jitter: the size of the change of the output's error from one
// frame to the next, |e(i) - e(i-1)|, over consecutive frames whose errors
// are both defined.
summary prediction_jitter(const std::vector<stroke_frames>& strokes,
                          const figure_settings& settings);

// Overshoot at lift-off, per stroke: how far the output of the stroke's
// last frame lies past the lift point (the last raw point) along the last
// movement (from the latest earlier raw point at least direction_min_px
// away, within overshoot_window_ms before the lift), 0 when it stays short.
// Strokes without such a movement are left out.
struct overshoot_figures {
    size_t strokes = 0;
    summary distance;  // px
};
overshoot_figures overshoot(const std::vector<stroke_frames>& strokes,
                            const figure_settings& settings);

struct count_figures {
    uint64_t events = 0;
    uint64_t position_events = 0;
    uint64_t changed_events = 0;
    size_t strokes = 0;
    size_t samples = 0;                // position samples of the strokes' finger
    uint64_t other_device_events = 0;  // written through without the library
    double pixel_density = 0;          // px/cm of the device record the run used
    double recorded_density = 0;       // px/cm the recording gives; 0: none
};
count_figures counts(const run& r);

// Whether the library followed the strokes, and why not where it did not.
struct engagement_figures {
    size_t strokes = 0;
    size_t filtered = 0;                      // strokes with at least one filtered sample
    size_t filtered_whole = 0;                // of them, those filtered from start to end
    size_t predicted = 0;                     // strokes with at least one predicted sample
    size_t prediction_off = 0;                // filtered strokes the prediction never ran on
    std::map<idle_cause, size_t> left_alone;  // strokes not filtered at all, by cause
    std::map<idle_cause, size_t> cut_short;   // strokes filtered in part, by cause
    size_t mixed_contacts = 0;  // strokes whose frames listed several contacts while filtered
    size_t samples = 0;
    size_t filtered_samples = 0;
    std::string startup_failure;
};
engagement_figures engagement(const run& r);
// The same a stroke at a time: adds one stroke's engagement to `e`.
void add_engagement(engagement_figures& e, const stroke& s);

// "a further contact (tracking id above 0) disabled the filter", ...
std::string idle_cause_text(idle_cause cause);
// The same in a few words: "further contact", "no BTN_TOUCH", ...
std::string idle_cause_label(idle_cause cause);
// The label of the most frequent cause of the strokes left alone, for the
// figures the library gave no sample to.
std::string left_alone_reason(const engagement_figures& e);
// "the library filtered none of the 3 strokes: ..." when it followed no
// stroke at all, empty otherwise.
std::string not_engaged_warning(const engagement_figures& e);
// The banner of a report whose recording the library left mostly alone
// (it filtered fewer than half of the samples), empty otherwise.
std::string left_alone_banner(const engagement_figures& e);
// One stroke: "filtered, predicted", "filtered until frame 12: ...",
// "not filtered: ...", and the warning on several contacts.
std::string stroke_engagement_text(const stroke& s);

struct run_figures {
    count_figures counts;
    engagement_figures engagement;
    jitter_figures jitter;
    settling_figures settling;
    rest_offset_figures rest_offset;
    lag_figures lag;
    bool prediction_on = false;  // the prediction was on for at least one frame
    bool has_prediction_stage = false;
    bool has_without_prediction = false;
    prediction_figures error_output;
    prediction_figures error_prediction_stage;
    prediction_figures error_raw;
    prediction_figures error_without_prediction;
    summary prediction_jitter;
    overshoot_figures overshoot;
    // Every run is scored at one common latency too, whose table marks the
    // best: the errors against each run's own latency are not compared.
    bool scored_at_common_latency = false;
};
// `without_prediction`, when given, is a run of the same recording with the
// prediction off: its output is the reference "no prediction" figure.
run_figures compute_figures(const run& r, const figure_settings& settings = {},
                            const run* without_prediction = nullptr);
// The same with the run without the prediction read a stroke at a time.
run_figures compute_figures(const run& r, const figure_settings& settings,
                            stroke_reader& without_prediction);

// The figures of a run that is not held whole: its strokes come from
// `strokes`, read once for most figures and again for each pass of the lag
// search, and the run's counts from `header` (its own strokes are not
// looked at), read after the first pass over the strokes, so that a reader
// that makes its strokes as it goes may count them into it. The summaries'
// values are held `pool_block` at a time and spilled to a temporary file
// beyond. False when a stroke does not read or the values could not be
// kept.
bool compute_figures(const run& header, stroke_reader& strokes, const figure_settings& settings,
                     stroke_reader* without_prediction, size_t pool_block, run_figures& out);

// A run held whole, read a stroke at a time.
class run_strokes : public stroke_reader {
public:
    explicit run_strokes(const run& r) : run_(r) {}
    uint64_t strokes() const override { return run_.strokes.size(); }
    bool restart() override {
        at_ = 0;
        return true;
    }
    bool next(stroke& s) override {
        if (at_ >= run_.strokes.size()) {
            return false;
        }
        s = run_.strokes[at_++];
        return true;
    }
    std::unique_ptr<stroke_reader> clone() const override {
        return std::make_unique<run_strokes>(run_);
    }
    bool seek(uint64_t index) override {
        at_ = static_cast<size_t>(index);
        return index < run_.strokes.size();
    }

private:
    const run& run_;
    size_t at_ = 0;
};

}  // namespace workbench

#endif
