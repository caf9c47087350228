/*
 * Measures the raw and the output points of a run against the finger's true path. The path is read
 * from text into strokes of timed points; the run is then gone through once, each engaged frame is
 * paired with the true stroke at its time and marked as resting or moving, and the hold, lag,
 * across and prediction figures are drawn from that one list. Most of them rest on interpolating
 * the path at a given time. The searches need the true strokes non-empty and in time order, as the
 * reader leaves them, and the frames point into the caller's strokes, which must stay in place
 * meanwhile.
 */
#include "workbench/truth.h"

#include "panel/json_value.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace panel {

using workbench::vec;

// Blank rows end a stroke, and several in a row do no harm. On failure `line` is the row at fault,
// counted from 1, and `out` may already hold earlier strokes.
bool read_truth(const std::string& text, std::vector<truth_stroke>& out, int& line,
                std::string& error) {
    out.clear();
    truth_stroke open;
    bool header = false;
    size_t at = 0;
    line = 0;
    std::string row;
    while (next_line(text, at, row)) {
        ++line;
        if (row.find_first_not_of(" \t") == std::string::npos) {
            if (!open.empty()) {
                out.push_back(std::move(open));
                // A moved-from vector has no promised content, so it is emptied before the next
                // stroke uses it.
                open.clear();
            }
            continue;
        }
        if (!header) {
            if (row != "sec,usec,x,y") {
                error = "expected the header sec,usec,x,y";
                return false;
            }
            // The header comes once, before the first point; later strokes follow their blank row
            // without one.
            header = true;
            continue;
        }
        double field[4];
        const char* p = row.c_str();
        int got = 0;
        // Reaches 4 only when each number is finite and directly followed by its comma or the
        // row's end. "1,2,3" stops at 2, because the third number is not followed by a comma.
        for (; got < 4; ++got) {
            char* stop = nullptr;
            field[got] = std::strtod(p, &stop);
            const char want = got < 3 ? ',' : '\0';
            if (stop == p || *stop != want || !std::isfinite(field[got])) {
                break;
            }
            p = got < 3 ? stop + 1 : stop;
        }
        if (got != 4) {
            error = "expected sec,usec,x,y: four numbers separated by commas";
            return false;
        }
        if (field[1] < 0 || field[1] >= 1000000 || field[0] != std::floor(field[0]) ||
            field[1] != std::floor(field[1])) {
            error = "sec and usec must be whole numbers, usec from 0 to 999999";
            return false;
        }
        // In whole microseconds first, as the frames' times are: equal times compare equal.
        const double t_ms = static_cast<double>(static_cast<int64_t>(field[0]) * 1000000 +
                                                static_cast<int64_t>(field[1])) /
                            1000;
        // Strict increase also keeps the divisor in truth_at above zero.
        if (!open.empty() && t_ms <= open.back().t_ms) {
            error = "the time does not increase within the stroke";
            return false;
        }
        // Tested only at a stroke's first point. It keeps the strokes in time order, which the
        // binary search in truth_stroke_at depends on.
        if (!out.empty() && open.empty() && !out.back().empty() && t_ms <= out.back().back().t_ms) {
            error = "the stroke begins before the previous one ends";
            return false;
        }
        open.push_back(truth_point{t_ms, field[2], field[3]});
    }
    // The last stroke needs no blank row after it.
    if (!open.empty()) {
        out.push_back(std::move(open));
    }
    if (!header) {
        line = std::max(line, 1);
        error = "expected the header sec,usec,x,y";
        return false;
    }
    return true;
}

namespace {

// First sample later than t.
size_t first_after(const truth_stroke& s, double t_ms) {
    // A sample at exactly t is not later than t. The result is the stroke's size when no sample is
    // later.
    return static_cast<size_t>(
        std::upper_bound(s.begin(), s.end(), t_ms,
                         [](double t, const truth_point& p) { return t < p.t_ms; }) -
        s.begin());
}

vec point_of(const truth_point& p) {
    return vec{p.x, p.y};
}

}  // namespace

// Holds the first point before the stroke and the last one after it, and interpolates linearly
// between samples: with x 0 at 10 ms and x 5 at 20 ms, 14 ms gives k = 0.4 and x = 2. The stroke
// must not be empty.
vec truth_at(const truth_stroke& s, double t_ms) {
    const size_t after = first_after(s, t_ms);
    if (after == 0) {
        return point_of(s.front());
    }
    if (after == s.size()) {
        return point_of(s.back());
    }
    const truth_point& b = s[after - 1];
    const truth_point& a = s[after];
    const double k = (t_ms - b.t_ms) / (a.t_ms - b.t_ms);
    return vec{b.x + k * (a.x - b.x), b.y + k * (a.y - b.y)};
}

// Tries each shift from -40 to 80 ms in steps of 0.1 ms and takes the one with the smallest sum of
// distances to the truth that much earlier, so a positive result means the points come late; k =
// 523 is 12.3 ms. Of equal sums the first tried stays. Without points that would be -40 ms, so
// callers ask only when they have some.
double best_shift(const std::vector<shifted_point>& points) {
    double best = 0;
    double best_error = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= 1200; ++k) {
        const double shift = static_cast<double>(k - 400) / 10;  // exact tenths of a ms
        double sum = 0;
        for (const shifted_point& p : points) {
            sum += workbench::length(p.p - truth_at(*p.truth, p.t_ms - shift));
        }
        if (sum < best_error) {
            best_error = sum;
            best = shift;
        }
    }
    return best;
}

namespace {

distance_summary summarize(std::vector<double> values) {
    distance_summary s;
    s.count = values.size();
    if (values.empty()) {
        return s;
    }
    double sum = 0, squares = 0;
    for (const double v : values) {
        sum += v;
        squares += v * v;
    }
    const double n = static_cast<double>(values.size());
    s.mean = sum / n;
    s.rms = std::sqrt(squares / n);
    std::sort(values.begin(), values.end());
    // Nearest rank: for 30 values 28.5 rounds up to 29, the 29th smallest.
    size_t rank = static_cast<size_t>(std::ceil(0.95 * n));
    s.p95 = values[std::max<size_t>(rank, 1) - 1];
    s.max = values.back();
    return s;
}

// One engaged frame with its true stroke.
struct truth_frame {
    double t_ms = 0;  // absolute
    vec raw;
    vec output;
    bool prediction_on = false;
    double latency_ms = 0;
    // Points into the caller's truth; the frames kept in the list always have one.
    const truth_stroke* truth = nullptr;
    bool at_rest = false;
    // Has a meaning only where at_rest is set: the test may write a point and still answer no.
    vec rest_point;
    double speed_cm_s = 0;  // true speed from the true sample before
    bool moving = false;
};

}  // namespace

// Each stroke is widened by 1 ms at both ends. With strokes from 100 to 200 ms and from 300 to 400
// ms, 299.5 finds the second and 250 finds none. Where two widened strokes overlap, the later one
// is taken.
const truth_stroke* truth_stroke_at(const std::vector<truth_stroke>& truth, double t_ms) {
    const auto after =
        std::upper_bound(truth.begin(), truth.end(), t_ms,
                         [](double t, const truth_stroke& s) { return t < s.front().t_ms - 1; });
    if (after == truth.begin()) {
        return nullptr;
    }
    const truth_stroke& s = *(after - 1);
    return t_ms <= s.back().t_ms + 1 ? &s : nullptr;
}

namespace {

// At rest: the stroke began at least 100 ms before, and every true sample
// of the 100 ms before, and the truth at both ends, are the same point.
bool at_rest(const truth_stroke& s, double t_ms, vec& point) {
    // Without this, the point held before the stroke's start would pass for 100 ms of rest.
    if (t_ms - s.front().t_ms < 100) {
        return false;
    }
    point = truth_at(s, t_ms);
    const vec before = truth_at(s, t_ms - 100);
    // Exact comparison works here, since interpolating between two equal points gives that same
    // point.
    if (before.x != point.x || before.y != point.y) {
        return false;
    }
    // Catches a movement away and back between the two ends. The small margin keeps a sample lying
    // right at the window's start from being lost to rounding.
    for (size_t i = first_after(s, t_ms - 100 - 1e-9); i < s.size() && s[i].t_ms <= t_ms; ++i) {
        if (s[i].x != point.x || s[i].y != point.y) {
            return false;
        }
    }
    return true;
}

// The true speed between the last true sample before t (by more than half
// a microsecond) and the truth at t.
double true_speed(const truth_stroke& s, double t_ms, double density) {
    const auto after = std::lower_bound(s.begin(), s.end(), t_ms - 0.0005,
                                        [](const truth_point& p, double t) { return p.t_ms < t; });
    // No sample before t means no speed, so such a frame does not count as moving.
    if (after == s.begin()) {
        return 0;
    }
    const truth_point& b = *(after - 1);
    const double dt = t_ms - b.t_ms;
    // Pixels per ms become cm per second: 2 px in 10 ms at 40 px per cm is 5 cm/s.
    return dt > 0 ? workbench::length(truth_at(s, t_ms) - point_of(b)) / dt * 1000 / density : 0;
}

// The unit direction of the truth at t: of the sample interval holding it,
// or the nearest earlier one that moves; zero when none does.
vec true_direction(const truth_stroke& s, double t_ms) {
    // Kept to an index that has a sample before it. In a stroke of one sample it is 0, the loop
    // does not run and the direction is zero.
    size_t after = std::min(std::max<size_t>(first_after(s, t_ms), 1), s.size() - 1);
    for (; after >= 1; --after) {
        const vec d = point_of(s[after]) - point_of(s[after - 1]);
        const double len = workbench::length(d);
        if (len > 0) {
            return (1 / len) * d;
        }
    }
    return vec{};
}

// Both ends are included. The frames follow each other in the list and share one stroke of the
// run, one true stroke and one rest point.
struct hold_span {
    size_t first = 0;  // frames, in `frames`
    size_t last = 0;
};

// Works on the output or on the raw points, so that both sides are measured over the same holds
// and stops.
void rest_of(const std::vector<truth_frame>& frames, const std::vector<hold_span>& holds,
             bool output, double density, double rest_mm, rest_side& side) {
    std::vector<double> distances, settle, overshoot;
    size_t offset_frames = 0;
    double offset_weighted = 0;
    // Millimetres to centimetres to pixels: 0.5 mm at 40 px per cm is 2 px.
    const double limit_px = rest_mm / 10 * density;
    for (const hold_span& h : holds) {
        // Each hold's mean offset counts for its frames.
        vec sum{};
        for (size_t i = h.first; i <= h.last; ++i) {
            const vec d = (output ? frames[i].output : frames[i].raw) - frames[i].rest_point;
            distances.push_back(workbench::length(d));
            sum = sum + d;
        }
        const double n = static_cast<double>(h.last - h.first + 1);
        // The length of the mean vector, so scatter cancels out: offsets of +1 and -1 px have a
        // mean distance of 1 but a mean offset of 0. Weighted by frames, 10 frames at 2 px and 30
        // at 0 give 0.5 px.
        offset_weighted += n * workbench::length((1 / n) * sum);
        offset_frames += h.last - h.first + 1;
        // The stop: the first true sample of the run of samples at the rest point.
        const truth_stroke& s = *frames[h.first].truth;
        const vec rest = frames[h.first].rest_point;
        // Starts at the last sample not later than the hold's first frame. There is one, because
        // rest needs 100 ms of stroke before it.
        size_t k = std::min(first_after(s, frames[h.first].t_ms), s.size()) - 1;
        while (k > 0 && s[k - 1].x == rest.x && s[k - 1].y == rest.y) {
            --k;
        }
        const double stop_ms = s[k].t_ms;
        const vec approach = rest - truth_at(s, stop_ms - 50);
        const double approach_len = workbench::length(approach);
        // The frames from the stop to the hold's end.
        size_t from = h.first;
        // A frame is marked at rest only after the truth has stood for 100 ms, so the settling
        // mostly happens in frames before the hold. They are taken in back to the stop, within the
        // same true stroke.
        while (from > 0 && frames[from - 1].truth == &s && frames[from - 1].t_ms >= stop_ms) {
            --from;
        }
        double settled_at = -1;
        double farthest = 0;
        for (size_t i = from; i <= h.last; ++i) {
            const vec d = (output ? frames[i].output : frames[i].raw) - rest;
            // A frame outside the limit starts the wait again. With a limit of 2 px, distances of
            // 5, 1, 3 and 1 at 0, 10, 20 and 30 ms after the stop settle at 30, not at 10.
            if (workbench::length(d) > limit_px) {
                settled_at = -1;
            } else if (settled_at < 0) {
                settled_at = frames[i].t_ms;
            }
            // An approach shorter than 1 px gives no direction to measure along. As `farthest`
            // starts at 0, points that stay short of the rest point count as no overshoot.
            if (approach_len >= 1) {
                farthest = std::max(farthest, workbench::dot(d, (1 / approach_len) * approach));
            }
        }
        // A hold that ends outside the limit adds no time, so the settled count can be below the
        // number of holds.
        if (settled_at >= 0) {
            settle.push_back(settled_at - stop_ms);
        }
        if (approach_len >= 1) {
            overshoot.push_back(farthest);
        }
    }
    side.distance = summarize(distances);
    side.mean_offset_px =
        offset_frames > 0 ? offset_weighted / static_cast<double>(offset_frames) : 0;
    side.settled = settle.size();
    const distance_summary s = summarize(settle);
    side.settle_mean_ms = s.mean;
    side.settle_max_ms = s.max;
    side.stop_overshoot = summarize(overshoot);
}

// The target is the truth one latency after the frame, for the raw side too, which thus shows the
// error without prediction. If the truth moves 10 px to the right in that time, a point 2 px short
// and 3 px aside gives -2 along and 3 across. Past the stroke's end the target stays at its last
// point.
void prediction_of(const std::vector<truth_frame>& frames, bool output, prediction_side& side) {
    std::vector<double> distance, across;
    double along = 0;
    size_t along_count = 0;
    for (const truth_frame& f : frames) {
        if (!f.prediction_on || f.truth == nullptr) {
            continue;
        }
        const vec target = truth_at(*f.truth, f.t_ms + f.latency_ms);
        const vec e = (output ? f.output : f.raw) - target;
        distance.push_back(workbench::length(e));
        const vec m = target - truth_at(*f.truth, f.t_ms);
        const double len = workbench::length(m);
        // Frames with less true movement than 1 px count in the distance but have no along or
        // across part.
        if (len >= 1) {
            along += workbench::dot(e, (1 / len) * m);
            ++along_count;
            across.push_back(std::fabs(workbench::cross(e, (1 / len) * m)));
        }
    }
    side.distance = summarize(distance);
    side.along_mean_px = along_count > 0 ? along / static_cast<double>(along_count) : 0;
    side.across = summarize(across);
}

// The truth is taken `shift` earlier, so that a constant lag does not pass for sideways error in a
// curve. What remains along the path drops out of the cross product.
std::vector<double> across_of(const std::vector<truth_frame>& frames, bool output, double shift) {
    std::vector<double> out;
    for (const truth_frame& f : frames) {
        if (!f.moving) {
            continue;
        }
        const vec u = true_direction(*f.truth, f.t_ms - shift);
        if (u.x == 0 && u.y == 0) {
            continue;
        }
        const vec d = (output ? f.output : f.raw) - truth_at(*f.truth, f.t_ms - shift);
        out.push_back(std::fabs(workbench::cross(u, d)));
    }
    return out;
}

}  // namespace

// False only when the strokes cannot be started again. Frames of the whole run are held at once,
// since the lag search goes over them many times.
bool truth_figures_of(workbench::stroke_reader& strokes, double density,
                      const std::vector<truth_stroke>& truth, truth_figures& out,
                      const truth_thresholds& thresholds, double common_latency_ms) {
    out = truth_figures();
    out.density = density;
    out.common_latency_ms = common_latency_ms;
    if (!strokes.restart()) {
        return false;
    }
    std::vector<truth_frame> frames;
    std::vector<hold_span> holds;
    std::vector<double> lift_output, lift_raw;
    workbench::stroke s;
    while (strokes.next(s)) {
        if (s.samples.empty()) {
            continue;
        }
        const int64_t t0_us = s.samples.front().time_us;
        const workbench::stroke_frames f = workbench::frames_of(s);
        const size_t stroke_first = frames.size();
        for (const workbench::frame_point& p : f) {
            if (!p.engaged) {
                continue;
            }
            ++out.frames;
            truth_frame t;
            // Rounded to whole microseconds before the division, as read_truth does, so that a
            // frame and a true sample of the same time compare equal.
            t.t_ms = static_cast<double>(t0_us + std::llround(p.t_ms * 1000)) / 1000;
            t.raw = p.raw;
            t.output = p.output;
            // A common latency above 0 makes each frame count as predicted by that much, whatever
            // the frame itself says.
            t.prediction_on = common_latency_ms > 0 || p.prediction_on;
            t.latency_ms = common_latency_ms > 0 ? common_latency_ms : p.latency_ms;
            t.truth = truth_stroke_at(truth, t.t_ms);
            // Counted in `frames` but not kept, so the figures below cover only frames with a
            // truth.
            if (t.truth == nullptr) {
                continue;
            }
            ++out.frames_with_truth;
            t.at_rest = at_rest(*t.truth, t.t_ms, t.rest_point);
            t.speed_cm_s = true_speed(*t.truth, t.t_ms, density);
            // The same 1.5 as the lowest band edge below, so a moving frame falls into one band;
            // change the two together.
            t.moving = t.speed_cm_s > 1.5;
            // Worked out before the frame is added, while back() is still the previous one. The
            // test against stroke_first keeps a hold from running over into the next stroke of the
            // run.
            const bool joins = !frames.empty() && frames.size() > stroke_first &&
                               frames.back().at_rest && frames.back().truth == t.truth &&
                               frames.back().rest_point.x == t.rest_point.x &&
                               frames.back().rest_point.y == t.rest_point.y;
            frames.push_back(t);
            if (t.at_rest) {
                if (joins) {
                    holds.back().last = frames.size() - 1;
                } else {
                    holds.push_back(hold_span{frames.size() - 1, frames.size() - 1});
                }
            }
        }
        // Overshoot at the lift: the last frame past the true lift point,
        // along the true movement of the last 50 ms.
        if (frames.size() > stroke_first) {
            const truth_frame& last = frames.back();
            const vec lift = truth_at(*last.truth, last.t_ms);
            const vec m = lift - truth_at(*last.truth, last.t_ms - 50);
            const double len = workbench::length(m);
            // Under 1 px of movement there is no direction, and the stroke adds no entry; one that
            // ends short of the truth adds 0.
            if (len >= 1) {
                lift_output.push_back(
                    std::max(0.0, workbench::dot(last.output - lift, (1 / len) * m)));
                lift_raw.push_back(std::max(0.0, workbench::dot(last.raw - lift, (1 / len) * m)));
            }
        }
    }
    out.lift_overshoot_output = summarize(lift_output);
    out.lift_overshoot_raw = summarize(lift_raw);
    out.holds = holds.size();
    for (const hold_span& h : holds) {
        out.rest_frames += h.last - h.first + 1;
    }
    rest_of(frames, holds, true, density, thresholds.rest_mm, out.rest_output);
    rest_of(frames, holds, false, density, thresholds.rest_mm, out.rest_raw);

    std::vector<shifted_point> output_points, raw_points;
    // Seven edges make six bands, each without its lower edge and with its upper one: 5 cm/s
    // belongs to the band from 2 to 5. The last band has no upper bound.
    const double edges[] = {1.5, 2, 5, 10, 20, 50, INFINITY};
    std::vector<std::vector<shifted_point>> band_output(6), band_raw(6);
    for (const truth_frame& f : frames) {
        if (!f.moving) {
            continue;
        }
        output_points.push_back({f.truth, f.t_ms, f.output});
        raw_points.push_back({f.truth, f.t_ms, f.raw});
        for (size_t b = 0; b < 6; ++b) {
            if (f.speed_cm_s > edges[b] && f.speed_cm_s <= edges[b + 1]) {
                band_output[b].push_back(output_points.back());
                band_raw[b].push_back(raw_points.back());
            }
        }
    }
    out.moving_frames = output_points.size();
    // Output and raw points each get their own best shift, and their across distances are taken at
    // that shift.
    if (!output_points.empty()) {
        out.lag_ms = best_shift(output_points);
        out.raw_lag_ms = best_shift(raw_points);
        out.across_output = summarize(across_of(frames, true, out.lag_ms));
        out.across_raw = summarize(across_of(frames, false, out.raw_lag_ms));
    }
    for (size_t b = 0; b < 6; ++b) {
        band_lag band;
        band.low_cm_s = edges[b];
        band.high_cm_s = edges[b + 1];
        band.frames = band_output[b].size();
        if (band.frames > 0) {
            band.lag_ms = best_shift(band_output[b]);
            band.raw_lag_ms = best_shift(band_raw[b]);
        }
        // Empty bands are added too, so a band's place in the list does not depend on the run.
        out.bands.push_back(band);
    }

    bool any_latency = false;
    for (const truth_frame& f : frames) {
        if (f.prediction_on) {
            ++out.predicted_frames;
            // The first predicted frame sets both bounds; compared with a starting value of 0, the
            // minimum would stay at 0.
            out.min_latency_ms =
                any_latency ? std::min(out.min_latency_ms, f.latency_ms) : f.latency_ms;
            out.max_latency_ms =
                any_latency ? std::max(out.max_latency_ms, f.latency_ms) : f.latency_ms;
            any_latency = true;
        }
    }
    prediction_of(frames, true, out.prediction_output);
    prediction_of(frames, false, out.prediction_raw);
    return true;
}

}  // namespace panel
