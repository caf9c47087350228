/*
 * Turns each panel's pixel figures into millimetres and merges several panels into one summary.
 * summary_of runs once per panel, and pooled then weights each mean by the count it was taken
 * over, so the counts in a summary matter as much as its means. A figure with nothing behind it is
 * left at 0, and the count beside it tells that from a true zero.
 */
#include "tune/truth_score.h"

#include <algorithm>
#include <cmath>

namespace tune {

truth_summary summary_of(const panel::truth_figures& f) {
    // Density is in pixels per centimetre, so 10 / density is millimetres per pixel: at 125 px/cm
    // a pixel is 0.08 mm. Without a density the factor is 0 and so is every distance, while times
    // and counts keep their values.
    const double mm = f.density > 0 ? 10 / f.density : 0;
    truth_summary s;
    s.rest_frames = f.rest_output.distance.count;
    s.holds = f.holds;
    s.measured = s.rest_frames > 0;
    s.rest_rms_mm = f.rest_output.distance.rms * mm;
    s.rest_max_mm = f.rest_output.distance.max * mm;
    s.rest_offset_mm = f.rest_output.mean_offset_px * mm;
    s.settle_ms = f.rest_output.settle_mean_ms;
    // The counts are unsigned; the min keeps the difference from wrapping round should `settled`
    // exceed `holds`.
    s.unsettled = f.holds - std::min(f.holds, f.rest_output.settled);
    s.raw_rest_rms_mm = f.rest_raw.distance.rms * mm;
    s.moving_frames = f.moving_frames;
    s.added_lag_ms = f.moving_frames > 0 ? f.lag_ms - f.raw_lag_ms : 0;
    s.lifts = f.lift_overshoot_output.count;
    s.stops = f.rest_output.stop_overshoot.count;
    s.lift_overshoot_mm = f.lift_overshoot_output.mean * mm;
    s.lift_overshoot_max_mm = f.lift_overshoot_output.max * mm;
    s.stop_overshoot_mm = f.rest_output.stop_overshoot.mean * mm;
    s.stop_overshoot_max_mm = f.rest_output.stop_overshoot.max * mm;
    s.latency_frames = f.prediction_output.distance.count;
    s.latency_error_mm = f.prediction_output.distance.mean * mm;
    return s;
}

// An empty list gives a default summary, with `measured` false.
truth_summary pooled(const std::vector<truth_summary>& panels) {
    truth_summary out;
    double rest_sq = 0, raw_sq = 0, offset = 0, settle = 0, lag = 0, lift = 0, stop = 0;
    double settled = 0, lifts = 0, stops = 0, latency = 0;
    for (const truth_summary& p : panels) {
        const double n = static_cast<double>(p.rest_frames);
        out.measured = out.measured || p.measured;
        out.rest_frames += p.rest_frames;
        out.holds += p.holds;
        out.unsettled += p.unsettled;
        out.moving_frames += p.moving_frames;
        // RMS values pool through their squares: 100 frames at 0.1 mm and 300 at 0.3 mm give
        // sqrt((1 + 27) / 400) = 0.26 mm, where a weighted mean would give 0.25.
        rest_sq += n * p.rest_rms_mm * p.rest_rms_mm;
        raw_sq += n * p.raw_rest_rms_mm * p.raw_rest_rms_mm;
        offset += n * p.rest_offset_mm;
        // Holds that never settled have no settle time, so they are left out of the weight and
        // show only in `unsettled`.
        const double settled_here = static_cast<double>(p.holds - p.unsettled);
        settle += settled_here * p.settle_ms;
        settled += settled_here;
        lag += static_cast<double>(p.moving_frames) * p.added_lag_ms;
        out.latency_frames += p.latency_frames;
        latency += static_cast<double>(p.latency_frames) * p.latency_error_mm;
        out.lifts += p.lifts;
        out.stops += p.stops;
        lift += static_cast<double>(p.lifts) * p.lift_overshoot_mm;
        lifts += static_cast<double>(p.lifts);
        stop += static_cast<double>(p.stops) * p.stop_overshoot_mm;
        stops += static_cast<double>(p.stops);
        // Largest values are not averaged: the pooled one is the largest of any panel, however few
        // its frames.
        out.rest_max_mm = std::max(out.rest_max_mm, p.rest_max_mm);
        out.lift_overshoot_max_mm = std::max(out.lift_overshoot_max_mm, p.lift_overshoot_max_mm);
        out.stop_overshoot_max_mm = std::max(out.stop_overshoot_max_mm, p.stop_overshoot_max_mm);
    }
    const double frames = static_cast<double>(out.rest_frames);
    if (frames > 0) {
        out.rest_rms_mm = std::sqrt(rest_sq / frames);
        out.raw_rest_rms_mm = std::sqrt(raw_sq / frames);
        out.rest_offset_mm = offset / frames;
    }
    // Each mean has its own divisor, and each is checked, as panels can have rest frames but no
    // settled hold, lift or moving frame.
    out.settle_ms = settled > 0 ? settle / settled : 0;
    out.added_lag_ms = out.moving_frames > 0 ? lag / static_cast<double>(out.moving_frames) : 0;
    out.latency_error_mm =
        out.latency_frames > 0 ? latency / static_cast<double>(out.latency_frames) : 0;
    out.lift_overshoot_mm = lifts > 0 ? lift / lifts : 0;
    out.stop_overshoot_mm = stops > 0 ? stop / stops : 0;
    return out;
}

}  // namespace tune
