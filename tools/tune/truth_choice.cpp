/*
 * Narrows the trials to the front of rest distance against added lag within the goal's bounds,
 * then picks one by its figures on held-out strokes, and sets the results out as text tables. The
 * order is truth_front, truth_candidates, then choose_knee once `held` and `held_start` are filled
 * in, and truth_front_table last, since it reads what choose_knee stored. Two kinds of index run
 * through it: trial numbers into `o.trials`, and positions in `c.front`, which `held`,
 * `held_front` and `beyond_recording` share. Trial 0 is the start.
 */
#include "tune/truth_choice.h"

#include <algorithm>

#include "tune/pareto.h"
#include "tune/summary_text.h"
#include "workbench/stats_table.h"

namespace tune {
namespace {

std::string mm(double v) {
    return workbench::fixed(v, 3);
}
std::string ms(double v) {
    return workbench::fixed(v, 2);
}

}  // namespace

// Works on a copy, so whatever else the searched goal holds carries over, and turns the bounds on
// even where the search ran without them.
objective held_out_goal(const objective& searched, const truth_summary& held_start) {
    objective held = searched;
    held.reference = held_start;
    held.bounded = true;
    held.overshoot_slack = held_overshoot_slack;
    return held;
}

std::vector<size_t> truth_front(const search_outcome& o) {
    std::vector<tradeoff_point> points;
    std::vector<size_t> trial_of_point;
    for (size_t i = 0; i < o.trials.size(); ++i) {
        const truth_summary& t = o.trials[i].figures.truth;
        // An unmeasured summary keeps its default rest distance of 0 mm, which would look like the
        // best record of all, so it must not become a point.
        if (t.measured && within_bounds(o.goal, t)) {
            points.push_back({t.rest_rms_mm, t.added_lag_ms});
            trial_of_point.push_back(i);
        }
    }
    std::vector<size_t> front;
    // pareto_front answers with positions in `points`; since trials were skipped above, these have
    // to be mapped back to trial numbers.
    for (size_t p : pareto_front(points)) front.push_back(trial_of_point[p]);
    return front;
}

std::vector<size_t> truth_candidates(const search_outcome& o) {
    std::vector<size_t> c = truth_front(o);
    // The start stays a candidate even when another trial beats it on both figures, so there is a
    // record to fall back on. With no trials the list stays empty.
    if (!o.trials.empty() && std::find(c.begin(), c.end(), size_t{0}) == c.end()) {
        c.push_back(0);
    }
    return c;
}

// Needs `c.held` as long as `c.front`, and `c.held_recording` too when `c.recording_bound` is set,
// as all are read at the same k. The result fields are reset first, so a second call does not add
// to the first one's.
void choose_knee(const search_outcome& o, truth_choice& c) {
    const objective held_goal = held_out_goal(o.goal, c.held_start);
    std::vector<tradeoff_point> points;
    std::vector<size_t> of_point;
    c.beyond_recording.clear();
    for (size_t k = 0; k < c.front.size(); ++k) {
        if (!c.held[k].measured || !within_bounds(held_goal, c.held[k])) continue;
        // Tested only after the bounds on the strokes, so a record failing both is not listed as
        // removed by the recordings.
        if (c.recording_bound &&
            !beyond_recording_bound(c.held_recording_start, c.held_recording[k]).empty()) {
            c.beyond_recording.push_back(k);
            continue;
        }
        points.push_back({c.held[k].rest_rms_mm, c.held[k].added_lag_ms});
        of_point.push_back(k);
    }
    c.held_front.clear();
    c.kept = points.size();
    // With no record left within the bounds, the choice stays at trial 0, the start, and `kept` is
    // 0.
    c.chosen = 0;
    if (points.empty()) return;
    const std::vector<size_t> front = pareto_front(points);
    for (size_t p : front) c.held_front.push_back(of_point[p]);
    // Goes from point to position in `front` to trial. If positions 0 and 2 passed the bounds,
    // of_point is {0, 2}; a knee at point 1 gives position 2, and c.front[2] is the trial chosen.
    c.chosen = c.front[of_point[knee_of_front(points, front, knee_share)]];
}

std::string truth_head_table(const truth_summary& start, const truth_summary& chosen,
                             const truth_summary& held_start, const truth_summary& held_chosen) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"", "searched", "", "held out", ""});
    rows.push_back({"against the true path", "start", "chosen", "start", "chosen"});
    // The member pointer picks the same field out of all four summaries, so a row cannot mix
    // figures; `in_mm` selects three decimals for distances, against two for times.
    const auto row = [&](const char* label, double truth_summary::*field, bool in_mm) {
        const auto text = [&](const truth_summary& s) {
            return in_mm ? mm(s.*field) : ms(s.*field);
        };
        rows.push_back({label, text(start), text(chosen), text(held_start), text(held_chosen)});
    };
    row("at rest, RMS distance (mm)", &truth_summary::rest_rms_mm, true);
    row("at rest, largest distance (mm)", &truth_summary::rest_max_mm, true);
    row("at rest, mean offset (mm)", &truth_summary::rest_offset_mm, true);
    row("settle after a stop, mean (ms)", &truth_summary::settle_ms, false);
    row("moving, added lag (ms)", &truth_summary::added_lag_ms, false);
    row("overshoot at lift-off, mean (mm)", &truth_summary::lift_overshoot_mm, true);
    row("overshoot at lift-off, max (mm)", &truth_summary::lift_overshoot_max_mm, true);
    row("overshoot at a stop, mean (mm)", &truth_summary::stop_overshoot_mm, true);
    row("overshoot at a stop, max (mm)", &truth_summary::stop_overshoot_max_mm, true);
    // The raw input's figure is given once per set of strokes, from the start's summary, and the
    // cells under "chosen" stay blank.
    rows.push_back({"raw input at rest, RMS (mm)", mm(start.raw_rest_rms_mm), "",
                    mm(held_start.raw_rest_rms_mm), ""});
    return text_grid(rows);
}

std::string truth_front_table(const search_outcome& o, const truth_choice& c) {
    std::vector<std::vector<std::string>> rows;
    const objective held_goal = held_out_goal(o.goal, c.held_start);
    rows.push_back({"searched", "", "held out", "", "", "", "", ""});
    rows.push_back({"rest mm", "lag ms", "rest mm", "lag ms", "lift mm", "stop mm", "record", ""});
    for (size_t k = 0; k < c.front.size(); ++k) {
        const size_t i = c.front[k];
        const truth_summary& s = o.trials[i].figures.truth;
        // `held_front` and `beyond_recording` hold positions, so they are searched for k, while
        // `chosen` and `searched_best` are trial numbers and are compared with i.
        const bool on_held =
            std::find(c.held_front.begin(), c.held_front.end(), k) != c.held_front.end();
        const bool beyond = std::find(c.beyond_recording.begin(), c.beyond_recording.end(), k) !=
                            c.beyond_recording.end();
        // The first test that holds gives the mark, so the order counts: the knee lies on the
        // held-out front too and would otherwise be marked as just one of its records.
        std::string mark = i == c.chosen                          ? "chosen (knee)"
                           : on_held                              ? "held-out front"
                           : !within_bounds(held_goal, c.held[k]) ? "out of bounds held out"
                           : beyond                               ? "beyond the held-out recordings"
                                                                  : "";
        if (i == c.searched_best) mark += std::string(mark.empty() ? "" : ", ") + "search's best";
        if (i == 0) mark += std::string(mark.empty() ? "" : ", ") + "start";
        rows.push_back({mm(s.rest_rms_mm), ms(s.added_lag_ms), mm(c.held[k].rest_rms_mm),
                        ms(c.held[k].added_lag_ms), mm(c.held[k].lift_overshoot_mm),
                        mm(c.held[k].stop_overshoot_mm), params_text(o.trials[i].record), mark});
    }
    // Column 6 is the record's text, left-aligned unlike the numbers.
    return text_grid(rows, {6});
}

int32_t level_to_set(const std::vector<int32_t>& levels, const std::vector<truth_summary>& chosen) {
    int32_t best = 0;
    // Stays at -1 when `levels` has no level 0; a mean distance cannot be below that, so the
    // answer is then 0.
    double least = -1;
    for (size_t l = 0; l < levels.size(); ++l) {
        if (levels[l] == 0) least = chosen[l].latency_error_mm;
    }
    for (size_t l = 0; l < levels.size(); ++l) {
        // A level without latency frames has a default error of 0 and would win unmeasured. The
        // comparison is strict, so a tie keeps the earlier level: with 1.2 mm at level 0 and 0.9
        // mm at both 30 and 50, in that order, 30 is returned.
        if (levels[l] != 0 && chosen[l].latency_frames > 0 && chosen[l].latency_error_mm < least) {
            least = chosen[l].latency_error_mm;
            best = levels[l];
        }
    }
    return best;
}

std::string latency_level_table(const std::vector<int32_t>& levels,
                                const std::vector<truth_summary>& start,
                                const std::vector<truth_summary>& chosen, double latency_ms) {
    // Level 0's row is the base of the "vs off" columns; without a level 0 the first row serves.
    size_t off = 0;
    for (size_t l = 0; l < levels.size(); ++l) {
        if (levels[l] == 0) off = l;
    }
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"", "", "start", "", "chosen", ""});
    rows.push_back({"level", "latency", "error mm", "vs off", "error mm", "vs off"});
    // Negative means nearer the finger than without prediction: 0.9 mm against 1.2 mm gives -25.0
    // %. A dash stands where nothing was measured or the base is 0 and cannot be divided by.
    const auto against = [](const truth_summary& s, const truth_summary& o) {
        if (s.latency_frames == 0 || o.latency_error_mm <= 0) return std::string("-");
        return workbench::fixed(
                   100 * (s.latency_error_mm - o.latency_error_mm) / o.latency_error_mm, 1) +
               " %";
    };
    for (size_t l = 0; l < levels.size(); ++l) {
        rows.push_back({std::to_string(levels[l]), level_latency(levels[l]),
                        mm(start[l].latency_error_mm), against(start[l], start[off]),
                        mm(chosen[l].latency_error_mm), against(chosen[l], chosen[off])});
    }
    const int32_t set = level_to_set(levels, chosen);
    std::string text = text_grid(rows);
    text +=
        "level to set with the chosen record at " + workbench::fixed(latency_ms, 0) +
        " ms: " + std::to_string(set) + " (" + level_latency(set) + ")" +
        (set == 0 ? ", no level with the prediction on comes nearer the finger than none\n" : "\n");
    return text;
}

}  // namespace tune
