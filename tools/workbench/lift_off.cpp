/*
 * Measures how far a stroke's output strays from its raw path: frame by frame against the raw
 * position one latency later, and at the stroke's end against the last raw point. The jitter
 * accumulator takes differences of the errors from frame_errors, while the overshoot accumulator
 * reads the frames directly. Both pool one number at a time through add, and the summary is taken
 * once the strokes are in. The gatherer and the row and JSON functions carry the overshoot into a
 * run's figures.
 */
#include <cmath>

#include "workbench/figure_accumulators.h"
#include "workbench/figure_table.h"
#include "workbench/figures.h"

namespace workbench {

// The result has one entry per frame, at the same index, so callers can pair neighbours; a frame
// that cannot be judged keeps its default entry instead of being dropped.
std::vector<frame_error> frame_errors(const stroke_frames& frames, error_series series,
                                      const figure_settings& settings, const stroke_frames* other) {
    std::vector<frame_error> errors(frames.size());
    // The other run's output is read by index below, so its stroke must have exactly as many
    // frames.
    if (frames.empty() || (series == error_series::other_output &&
                           (other == nullptr || other->size() != frames.size()))) {
        return errors;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const frame_point& f = frames[i];
        const double target_ms = f.t_ms + f.latency_ms;
        // With the last frame at 100 ms and a latency of 16 ms, the frame at 84 ms is still judged
        // (target 100), but the one at 90 ms is not (target 106): no raw point exists that late.
        if (!f.prediction_on || target_ms > frames.back().t_ms) {
            continue;
        }
        const vec target = raw_at(frames, target_ms);
        vec value = f.output;
        switch (series) {
            case error_series::output: break;
            case error_series::prediction_stage: value = f.predicted; break;
            case error_series::raw: value = f.raw; break;
            case error_series::other_output: value = (*other)[i].output; break;
        }
        frame_error& e = errors[i];
        e.defined = true;
        e.error = value - target;
        const vec movement = target - f.raw;
        const double moved = length(movement);
        // Too short a movement gives no dependable direction, so such a frame has an error but no
        // split. For a movement from (0,0) to (10,0) and a value at (12,3), the error is (2,3) and
        // along is 2: positive means ahead of the target, negative behind it.
        if (moved >= settings.direction_min_px) {
            const vec along = (1.0 / moved) * movement;
            e.has_direction = true;
            e.along = dot(e.error, along);
            e.across = cross(along, e.error);
        }
    }
    return errors;
}

prediction_jitter_accumulator::prediction_jitter_accumulator(const figure_settings& settings,
                                                             size_t pool_block)
    : settings_(settings), changes_(pool_block) {}

void prediction_jitter_accumulator::add(const stroke_frames& frames) {
    const std::vector<frame_error> errors = frame_errors(frames, error_series::output, settings_);
    for (size_t i = 1; i < errors.size(); ++i) {
        // Both neighbours must be defined, so no change is taken across a gap. A constant error
        // adds zeros; going from (2,0) to (2,3) adds 3.
        if (errors[i].defined && errors[i - 1].defined) {
            changes_.add(length(errors[i].error - errors[i - 1].error));
        }
    }
}

summary prediction_jitter(const std::vector<stroke_frames>& strokes,
                          const figure_settings& settings) {
    prediction_jitter_accumulator p(settings, static_cast<size_t>(-1));
    for (const stroke_frames& frames : strokes) {
        p.add(frames);
    }
    summary s;
    p.result(s);
    return s;
}

overshoot_accumulator::overshoot_accumulator(const figure_settings& settings, size_t pool_block)
    : settings_(settings), distances_(pool_block) {}

void overshoot_accumulator::add(const stroke_frames& frames) {
    if (frames.size() < 2) {
        return;
    }
    const frame_point& last = frames.back();
    const vec lift = last.raw;
    // Walks back from the lift to the nearest frame far enough away to give a direction. If the
    // window ends first, the stroke adds nothing and is not counted as measured.
    for (size_t i = frames.size() - 1; i-- > 0;) {
        if (last.t_ms - frames[i].t_ms > settings_.overshoot_window_ms) {
            break;
        }
        const vec movement = lift - frames[i].raw;
        const double moved = length(movement);
        if (moved >= settings_.direction_min_px) {
            const double past = dot(last.output - lift, (1.0 / moved) * movement);
            // Only the part along the movement counts: moving from (90,50) to a lift at (100,50)
            // with the output at (103,54) gives 3. An output short of the lift adds 0, so the
            // stroke still weighs in the mean.
            distances_.add(past > 0 ? past : 0);
            break;
        }
    }
}

bool overshoot_accumulator::result(overshoot_figures& out) {
    // Filled apart from the caller's figures, which stay untouched when the summary fails.
    overshoot_figures o;
    o.strokes = distances_.size();
    if (!distances_.result(o.distance)) {
        return false;
    }
    out = o;
    return true;
}

overshoot_figures overshoot(const std::vector<stroke_frames>& strokes,
                            const figure_settings& settings) {
    overshoot_accumulator o(settings, static_cast<size_t>(-1));
    for (const stroke_frames& frames : strokes) {
        o.add(frames);
    }
    overshoot_figures result;
    o.result(result);
    return result;
}

namespace {

// Only a stroke the library followed to its end can overshoot its lift.
class lift_off_gatherer : public figure_gatherer {
public:
    explicit lift_off_gatherer(const figure_context& c) : overshoot_(c.settings, c.pool_block) {}
    void add(const figure_stroke& s) override {
        if (!s.frames.empty() && s.frames.back().engaged) {
            overshoot_.add(s.frames);
        }
    }
    bool result(run_figures& out, bool) override { return overshoot_.result(out.overshoot); }

private:
    overshoot_accumulator overshoot_;
};

std::unique_ptr<figure_gatherer> lift_off_gatherer_of(const figure_context& context) {
    return std::make_unique<lift_off_gatherer>(context);
}

void lift_off_rows(stats_rows& rows) {
    rows.section("lift-off");
    rows.add("strokes measured",
             [](const run_figures& f) { return count_cell(f.overshoot.strokes); });
    rows.add("overshoot (px): mean / p95 / max",
             [](const run_figures& f) { return summary_cell(f.overshoot.distance); });
    // Runs are compared by the mean alone, and only where at least one stroke was measured.
    rows.compared(
        better_when::smaller, [](const run_figures& f) { return f.overshoot.strokes > 0; },
        [](const run_figures& f) { return f.overshoot.distance.mean; });
}

void lift_off_json(json_object& o, const run_figures& f) {
    json_object overshoot;
    overshoot.count("strokes", f.overshoot.strokes);
    overshoot.field("distance_px", summary_json(f.overshoot.distance));
    o.field("overshoot", overshoot.done());
}

}  // namespace

const figure_share lift_off_shares[] = {{lift_off_gatherer_of, nullptr, false}};

extern const figure_family lift_off_family = {"lift-off", true,          lift_off_shares,
                                              1,          lift_off_rows, lift_off_json};

}  // namespace workbench
