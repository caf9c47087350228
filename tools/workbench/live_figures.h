// The figures of a library run gathered while its child process still
// replays it: readers follow the run's hand-over file (and that of the run
// without the prediction it is held against) as the children write them,
// so that the figures are mostly done when the replay ends.
//
// The gatherers take a few of the run's counts when they are made, before
// the run has them: the pixel density, whether the prediction reported its
// output, the start-up failure. Those are guessed from the run's plan; the
// figures count only when the run, once handed over, agrees with the guess
// and was held against the run guessed. Otherwise they are computed again
// from the finished runs, as they would have been without this.
//
// Beside them, on a thread and readers of its own, the run's figures at the
// common latency can be gathered too, at the latency guessed from the plan:
// they count only when the latency chosen once every figure is known is
// exactly that one.
#ifndef QUILLON_WORKBENCH_LIVE_FIGURES_H
#define QUILLON_WORKBENCH_LIVE_FIGURES_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>

#include "run_data/run_codec.h"
#include "workbench/common_latency.h"
#include "workbench/figures.h"

namespace workbench {

// Whether the gatherer first fits the still range to its run's strokes
// (as the finished run's figures fit it to the first run's), at this
// density; the range it was given is then the least.
struct still_fit {
    bool fit = false;
    double density_px_per_cm = 0;
};

// A run being written into a hand-over file: where it begins, and its end
// once the thread that waits for its writer tells it.
struct followed_run {
    std::FILE* file = nullptr;
    int64_t at = 0;
    std::shared_ptr<run_end> end = std::make_shared<run_end>();
};

// Whether figures gathered with `a` are those `b` gives: every setting the
// same, the fitted still range to the bit.
bool same_settings(const figure_settings& a, const figure_settings& b);

class live_figures {
public:
    live_figures() = default;
    live_figures(const live_figures&) = delete;
    live_figures& operator=(const live_figures&) = delete;
    // Any run whose end was not told has failed: the gathering stops.
    ~live_figures();

    // Starts gathering the figures of `run` (null `without`: held against
    // no run) with the counts guessed in `guess`, and with `latency_ms`
    // above 0 its figures at that common latency beside them, on a thread
    // of their own. False when no reader or thread could be had for the
    // figures: nothing runs then (the figures at the latency are only left
    // out when theirs cannot be had).
    bool start(const run& guess, const figure_settings& settings, const still_fit& fit,
               size_t pool_block, const followed_run& mine, const followed_run* without,
               double latency_ms = 0);
    bool started() const { return worker_.joinable(); }
    // Whether the figures were held against a run without the prediction.
    bool held_against_other_run() const { return without_ != nullptr; }

    // The run was handed over whole, with these counts (those compute_figures
    // is given), strokes and settling; its readers may finish.
    void ended(const run& header, uint64_t strokes, const stroke_settling& how);

    // Waits for the figures; true when they are the ones compute_figures
    // gives for the finished run: every run ended well, and the run's counts
    // agree with the guess.
    bool take(run_figures& out);
    // The settings the figures were gathered with, the fitted still range
    // among them; read after take().
    const figure_settings& settings() const { return settings_; }

    // Waits for the figures at the common latency; true when they are the
    // ones common_latency gives for the finished run at `latency_ms` with
    // `settings`: every run ended well, the latency is exactly the one they
    // were gathered at, and the settings are those they were gathered with
    // (but the still range, which is fitted later and which they do not
    // read). The run without the prediction is the caller's to check, as
    // for take().
    bool take_common_latency(double latency_ms, const figure_settings& settings,
                             common_latency_figures& out);

private:
    void stop();
    // Fails the ends not told (their readers give up) and waits for `worker`.
    void finish(std::thread& worker);

    run header_;  // the guess; the counts known only at the end are set by ended()
    bool agrees_ = false;
    figure_settings settings_;
    std::shared_ptr<run_end> end_;
    std::shared_ptr<run_end> without_;
    std::unique_ptr<stroke_reader> mine_;
    std::unique_ptr<stroke_reader> theirs_;
    std::thread worker_;
    bool gathered_ = false;
    run_figures figures_;

    double latency_ms_ = 0;
    figure_settings latency_settings_;
    std::unique_ptr<stroke_reader> latency_mine_;
    std::unique_ptr<stroke_reader> latency_theirs_;
    std::thread latency_worker_;
    bool latency_gathered_ = false;
    common_latency_figures latency_figures_;
};

}  // namespace workbench

#endif
