// The figures of figures.h gathered stroke by stroke, so that a run can be
// read one stroke at a time instead of held whole: each accumulator takes
// the strokes in order and sums exactly as the whole-run functions do,
// which are built on them. The lag search needs the strokes more than
// once: it says which shifts the next pass over the strokes must measure.
#ifndef QUILLON_WORKBENCH_FIGURE_ACCUMULATORS_H
#define QUILLON_WORKBENCH_FIGURE_ACCUMULATORS_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "workbench/figures.h"
#include "workbench/stretches.h"
#include "workbench/value_pool.h"

namespace workbench {

class jitter_accumulator {
public:
    jitter_accumulator(const figure_settings& settings, double pixel_density)
        : settings_(settings), pixel_density_(pixel_density) {}
    void add(const stroke_frames& frames);
    // The same with the frames' still parts already found.
    void add(const stroke_frames& frames, const std::vector<still_part>& stills);
    jitter_figures result() const;

private:
    figure_settings settings_;
    double pixel_density_;
    jitter_figures j_;
    double output_sum_ = 0;
    double raw_sum_ = 0;
};

class lag_search {
public:
    // `keep_parts`: the first pass also writes the strokes that have steady
    // stretches (their times, raw and output) to a temporary file, and
    // end_pass() makes the further passes from it itself: a few fields of
    // the strokes that count instead of the whole run read again. Without
    // the file (none could be written) the caller makes them.
    lag_search(const figure_settings& settings, double pixel_density, bool keep_parts = false);
    // One stroke of the current pass; the first pass also takes the
    // stretch counts and the trailing distance.
    void add(const stroke_frames& frames);
    // Ends a pass; true when another pass over the same strokes is needed.
    bool end_pass();
    lag_figures result() const { return l_; }
    // False when the kept strokes did not read back: the shift is not known.
    bool kept() const { return !replay_failed_; }

private:
    struct file_closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // The pass's end, as end_pass() without the kept strokes.
    bool settle_pass();
    // Writes a stroke of the first pass; reads the kept strokes back for
    // another pass.
    void keep(size_t part, const stroke_frames& frames);
    bool pass_over_kept();

    double shift_of(size_t k) const;
    // The shifts a level of the search looks at around `best`, a shift of
    // the level above (any for the first).
    std::vector<size_t> level_points(size_t level, size_t best) const;
    // The best shift so far by the rules of a search of every shift, or
    // the shifts still to measure before it is known (into `wanted_`).
    bool settle(size_t& best);

    figure_settings settings_;
    double pixel_density_;
    lag_figures l_;
    double trailing_sum_ = 0;
    bool first_pass_ = true;
    size_t points_ = 0;
    std::vector<double> sum_;  // per shift, over the strokes so far
    std::vector<double> n_;
    std::vector<bool> known_;
    std::vector<size_t> wanted_;  // the shifts the current pass measures
    // The steady stretches the first pass found, part by part, for the
    // later passes over the same parts: `kept_from_[i]` is where the i-th
    // part's stretches begin in `kept_`, `kept_frames_[i]` its frame count.
    std::vector<stretch> kept_;
    std::vector<size_t> kept_from_;
    std::vector<size_t> kept_frames_;
    size_t part_ = 0;                                     // parts added in this pass
    std::unique_ptr<std::FILE, file_closer> parts_file_;  // while every write went well
    bool replay_failed_ = false;
};

class prediction_accumulator {
public:
    prediction_accumulator(error_series series, const figure_settings& settings,
                           size_t pool_block = size_t{1} << 18);
    // `other`: the same stroke of the other run, for error_series::other_output.
    void add(const stroke_frames& frames, const stroke_frames* other = nullptr);
    // The other run's strokes do not match: the figure stays empty.
    void mismatch() { mismatch_ = true; }
    // False when the pooled values could not be kept.
    bool result(prediction_figures& out);

private:
    error_series series_;
    figure_settings settings_;
    prediction_figures p_;
    bool mismatch_ = false;
    bool first_latency_ = true;
    double along_sum_ = 0;
    value_pool distances_;
    value_pool along_sizes_;
    value_pool across_sizes_;
};

class prediction_jitter_accumulator {
public:
    explicit prediction_jitter_accumulator(const figure_settings& settings,
                                           size_t pool_block = size_t{1} << 18);
    void add(const stroke_frames& frames);
    // False when the pooled values could not be kept.
    bool result(summary& out) { return changes_.result(out); }

private:
    figure_settings settings_;
    value_pool changes_;
};

// Takes only strokes the library followed to their lift.
class overshoot_accumulator {
public:
    explicit overshoot_accumulator(const figure_settings& settings,
                                   size_t pool_block = size_t{1} << 18);
    void add(const stroke_frames& frames);
    // False when the pooled values could not be kept.
    bool result(overshoot_figures& out);

private:
    figure_settings settings_;
    value_pool distances_;
};

}  // namespace workbench

#endif
