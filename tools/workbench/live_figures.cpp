#include "workbench/live_figures.h"

#include "workbench/figure_basis.h"

#include <system_error>
#include <utility>

namespace workbench {

live_figures::~live_figures() {
    stop();
}

void live_figures::stop() {
    if (end_ != nullptr) {
        end_->failed();
    }
    if (without_ != nullptr) {
        without_->failed();
    }
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool live_figures::start(const run& guess, const figure_settings& settings, const still_fit& fit,
                         size_t pool_block, const followed_run& mine, const followed_run* without) {
    header_ = guess;
    header_.strokes.clear();
    settings_ = settings;
    end_ = mine.end;
    without_ = without != nullptr ? without->end : nullptr;
    mine_ = following_run_reader::open(fileno(mine.file), mine.at, mine.end);
    if (mine_ == nullptr) {
        return false;
    }
    if (without != nullptr) {
        theirs_ = following_run_reader::open(fileno(without->file), without->at, without->end);
        if (theirs_ == nullptr) {
            return false;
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
    // A run without the prediction that was not told ended did not end well.
    if (without_ != nullptr && !without_->over()) {
        without_->failed();
    }
    end_->failed();  // unless told ended
    worker_.join();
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

}  // namespace workbench
