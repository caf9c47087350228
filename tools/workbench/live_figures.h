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
#ifndef QUILLON_WORKBENCH_LIVE_FIGURES_H
#define QUILLON_WORKBENCH_LIVE_FIGURES_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>

#include "run_data/run_codec.h"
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

class live_figures {
public:
    live_figures() = default;
    live_figures(const live_figures&) = delete;
    live_figures& operator=(const live_figures&) = delete;
    // Any run whose end was not told has failed: the gathering stops.
    ~live_figures();

    // Starts gathering the figures of `run` (null `without`: held against
    // no run) with the counts guessed in `guess`. False when no reader or
    // thread could be had: nothing runs then.
    bool start(const run& guess, const figure_settings& settings, const still_fit& fit,
               size_t pool_block, const followed_run& mine, const followed_run* without);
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

private:
    void stop();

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
};

}  // namespace workbench

#endif
