#include "workbench/live_figures.h"

#include "workbench/figure_basis.h"

#include <system_error>
#include <utility>

namespace workbench {

bool same_settings(const figure_settings& a, const figure_settings& b) {
    return a.density_px_per_cm == b.density_px_per_cm && a.still_range_cm == b.still_range_cm &&
           a.still_min_ms == b.still_min_ms && a.still_min_frames == b.still_min_frames &&
           a.settling_apart == b.settling_apart &&
           a.steady_max_residual_cm == b.steady_max_residual_cm &&
           a.steady_min_speed_cm_s == b.steady_min_speed_cm_s &&
           a.steady_min_ms == b.steady_min_ms && a.steady_min_frames == b.steady_min_frames &&
           a.lag_min_shift_ms == b.lag_min_shift_ms && a.lag_max_shift_ms == b.lag_max_shift_ms &&
           a.lag_step_ms == b.lag_step_ms && a.direction_min_px == b.direction_min_px &&
           a.overshoot_window_ms == b.overshoot_window_ms;
}

live_figures::~live_figures() {
    stop();
}

void live_figures::stop() {
    finish(worker_);
    finish(latency_worker_);
}

void live_figures::finish(std::thread& worker) {
    // An end already told stays: only a run that did not end well fails.
    if (without_ != nullptr) {
        without_->failed();
    }
    if (end_ != nullptr) {
        end_->failed();
    }
    if (worker.joinable()) {
        worker.join();
    }
}

bool live_figures::start(const run& guess, const figure_settings& settings, const still_fit& fit,
                         size_t pool_block, const followed_run& mine, const followed_run* without,
                         double latency_ms) {
    header_ = guess;
    header_.strokes.clear();
    settings_ = settings;
    // The figures at a latency take the settings as given: the figures'
    // thread fits the still range into settings_ meanwhile.
    latency_settings_ = settings;
    latency_ms_ = latency_ms;
    end_ = mine.end;
    without_ = without != nullptr ? without->end : nullptr;
    // Each thread its own readers.
    const auto follow = [](const followed_run& run) {
        return following_run_reader::open(fileno(run.file), run.at, run.end);
    };
    mine_ = follow(mine);
    if (mine_ == nullptr || (without != nullptr && (theirs_ = follow(*without)) == nullptr)) {
        return false;
    }
    if (latency_ms > 0) {
        latency_mine_ = follow(mine);
        if (latency_mine_ != nullptr && without != nullptr) {
            latency_theirs_ = follow(*without);
        }
        if (latency_mine_ == nullptr || (without != nullptr && latency_theirs_ == nullptr)) {
            latency_ms_ = 0;  // not gathered: computed after the runs
        }
    }
    try {
        worker_ = std::thread([this, pool_block, fit] {
            if (fit.fit) {
                figure_basis basis;
                if (!fit_still_range(*mine_, fit.density_px_per_cm, settings_.still_range_cm,
                                     basis) ||
                    !mine_->restart()) {
                    gathered_ = false;
                    return;
                }
                settings_.still_range_cm = basis.still_range_cm;
            }
            gathered_ =
                compute_figures(header_, *mine_, settings_, theirs_.get(), pool_block, figures_);
        });
    } catch (const std::system_error&) {
        return false;
    }
    if (latency_ms_ > 0) {
        try {
            latency_worker_ = std::thread([this] {
                latency_gathered_ =
                    common_latency(*latency_mine_, latency_theirs_.get(), latency_ms_,
                                   latency_settings_, latency_figures_);
            });
        } catch (const std::system_error&) {
            latency_ms_ = 0;
        }
    }
    return true;
}

void live_figures::ended(const run& header, uint64_t strokes, const stroke_settling& how) {
    // The counts the gatherers took when they were made are only compared:
    // they are read on the worker's threads meanwhile.
    agrees_ = header.pixel_density == header_.pixel_density &&
              header.has_prediction_output == header_.has_prediction_output &&
              header.startup_failure == header_.startup_failure;
    if (agrees_) {
        // The counts read once the strokes were read.
        header_.label = header.label;
        header_.events = header.events;
        header_.position_events = header.position_events;
        header_.changed_events = header.changed_events;
        header_.other_device_events = header.other_device_events;
        header_.recorded_density = header.recorded_density;
    }
    end_->ended(strokes, how);
}

bool live_figures::take(run_figures& out) {
    if (!worker_.joinable()) {
        return false;
    }
    // A run that was not told ended did not end well.
    finish(worker_);
    mine_.reset();  // their files closed now
    theirs_.reset();
    if (!gathered_ || !agrees_) {
        return false;
    }
    uint64_t count = 0;
    stroke_settling how;
    if (without_ != nullptr && !without_->wait(count, how)) {
        return false;
    }
    if (!end_->wait(count, how)) {
        return false;
    }
    out = figures_;
    return true;
}

bool live_figures::take_common_latency(double latency_ms, const figure_settings& settings,
                                       common_latency_figures& out) {
    if (!latency_worker_.joinable()) {
        return false;
    }
    finish(latency_worker_);
    latency_mine_.reset();
    latency_theirs_.reset();
    // The still range is the one setting that may differ: it is fitted
    // after the gathering began, and the figures at a latency do not read it.
    figure_settings gathered_with = latency_settings_;
    gathered_with.still_range_cm = settings.still_range_cm;
    if (!latency_gathered_ || latency_ms != latency_ms_ ||
        !same_settings(gathered_with, settings)) {
        return false;
    }
    uint64_t count = 0;
    stroke_settling how;
    if ((without_ != nullptr && !without_->wait(count, how)) || !end_->wait(count, how)) {
        return false;
    }
    out = latency_figures_;
    return true;
}

}  // namespace workbench
