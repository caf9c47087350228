/*
 * Turns measured figures and search results into plain text tables. Each table function builds
 * rows of string cells, with the small helpers choosing a number or a dash, and hands them to
 * text_grid, which does the alignment. Figures that could not be measured are shown as a dash, and
 * where jitter is missing altogether a line of words is added below the table. Nothing is kept
 * between calls.
 */
#include "tune/summary_text.h"

#include <algorithm>
#include <cmath>

#include "tune/pareto.h"
#include "workbench/stats_table.h"

namespace tune {
namespace {

// Text at or over the width comes back uncut; the test also keeps the unsigned subtraction from
// wrapping.
std::string pad_left(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string pad_right(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Carries over jitter, lag and the output error so that score_of can rate a pooled run like a
// trial; the other fields keep their defaults.
candidate_figures as_candidate(const workbench::run_figures& f) {
    candidate_figures c;
    c.jitter = f.jitter;
    c.lag = f.lag;
    c.error = f.error_output;
    return c;
}

std::string ratio_text(const workbench::jitter_figures& j) {
    return j.ratio_defined ? workbench::fixed(j.ratio, 3) : "-";
}

// The shift means something only when frames were compared, so zero frames give a dash instead of
// a misleading 0.00.
std::string lag_text(const workbench::lag_figures& l) {
    return l.frames > 0 ? workbench::fixed(l.shift_ms, 2) : "-";
}

std::string trailing_text(const workbench::lag_figures& l) {
    return l.frames > 0 ? workbench::fixed(l.trailing_px, 2) : "-";
}

std::string error_text(const workbench::prediction_figures& p) {
    return p.samples > 0 ? workbench::fixed(p.distance.mean, 2) : "-";
}

}  // namespace

// Measures the columns in a first pass and writes in a second. Column 0 and the columns listed in
// left are left-aligned, the others right-aligned, with two spaces between. Rows "a", "1" and
// "bb", "10" give "a    1" and "bb  10". Trailing blanks are stripped from each line.
std::string text_grid(const std::vector<std::vector<std::string>>& rows,
                      const std::vector<size_t>& left) {
    std::vector<size_t> width;
    for (const auto& row : rows) {
        // Rows may differ in length: the list of widths only grows, and new columns start at 0.
        width.resize(std::max(width.size(), row.size()), 0);
        for (size_t c = 0; c < row.size(); ++c) {
            width[c] = std::max(width[c], row[c].size());
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            const bool l = c == 0 || std::find(left.begin(), left.end(), c) != left.end();
            line += (c == 0 ? "" : "  ") +
                    (l ? pad_right(row[c], width[c]) : pad_left(row[c], width[c]));
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

// Gives an empty string when the ratio exists. Otherwise it tells apart having no still stretch
// from having stretches without raw movement, which leave nothing to divide by.
std::string jitter_missing_reason(const workbench::jitter_figures& j,
                                  const workbench::figure_settings& settings) {
    if (j.ratio_defined) {
        return "";
    }
    if (j.stretches == 0) {
        return "no still stretch of at least " + workbench::fixed(settings.still_min_ms, 0) +
               " ms (the finger within " + workbench::fixed(settings.still_range_cm, 2) +
               " cm) in the recordings";
    }
    return "the raw position does not move at all on the still stretches";
}

// Levels outside 0 to 2 share the last text, so an unexpected level still gets a cell.
std::string level_latency(int32_t level) {
    switch (level) {
        case 0: return "off";
        case 1: return "30 ms";
        case 2: return "20 ms";
        default: return "10 ms";
    }
}

std::string level_table(const std::vector<level_comparison>& levels) {
    std::vector<std::vector<std::string>> rows;
    // The group names stand over the first of their four columns; the empty cells keep this row as
    // long as the one below, so the columns line up.
    rows.push_back({"", "", "start", "", "", "", "best", "", "", ""});
    rows.push_back({"level", "latency", "jitter", "lag ms", "error px", "no pred. px", "jitter",
                    "lag ms", "error px", "no pred. px"});
    for (const level_comparison& l : levels) {
        std::vector<std::string> row{std::to_string(l.level), level_latency(l.level)};
        // Start before best, four cells each, in the order of the header rows; a column added here
        // needs its heading in both.
        for (const workbench::run_figures* f : {&l.start, &l.best}) {
            row.push_back(ratio_text(f->jitter));
            row.push_back(lag_text(f->lag));
            row.push_back(error_text(f->error_output));
            row.push_back(f->has_without_prediction ? error_text(f->error_without_prediction)
                                                    : "-");
        }
        rows.push_back(row);
    }
    return text_grid(rows);
}

std::string head_table(const device_record& start, const device_record& best,
                       const workbench::run_figures& start_figures,
                       const workbench::run_figures& best_figures, const objective& goal) {
    // Rates both runs again under the goal passed in, so the verdicts below describe these pooled
    // figures and not the ratings stored with the trials.
    const score s = score_of(goal, as_candidate(start_figures));
    const score b = score_of(goal, as_candidate(best_figures));
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"", "start", "best"});
    rows.push_back({"record", params_text(start), params_text(best)});
    rows.push_back({"jitter, output / raw", ratio_text(start_figures.jitter),
                    ratio_text(best_figures.jitter)});
    rows.push_back(
        {"lag, best-aligning shift (ms)", lag_text(start_figures.lag), lag_text(best_figures.lag)});
    rows.push_back({"lag, trailing distance (px)", trailing_text(start_figures.lag),
                    trailing_text(best_figures.lag)});
    // A weighted goal has one value to compare, while the other kind is judged by whether the
    // jitter target is met.
    if (goal.weighted) {
        rows.push_back({"objective (lower is better)", workbench::fixed(s.value, 4),
                        workbench::fixed(b.value, 4)});
    } else {
        const auto verdict = [](const score& r) {
            // Tests for a missing measurement first, so that an unmeasured jitter is not reported
            // as a plain yes or no.
            return !r.jitter_measured ? "not measured" : r.feasible ? "yes" : "no";
        };
        rows.push_back({"jitter within the target", verdict(s), verdict(b)});
    }
    std::string out = text_grid(rows);
    // Picks the start's figures if they lack a ratio, else the best's. If both lack one, a single
    // reason is printed, the start's; if neither does, the test below prints nothing.
    const workbench::jitter_figures& missing =
        start_figures.jitter.ratio_defined ? best_figures.jitter : start_figures.jitter;
    if (!missing.ratio_defined) {
        out += "jitter not measured: " + jitter_missing_reason(missing) + "\n";
    }
    return out;
}

std::string front_table(const search_outcome& outcome) {
    std::vector<tradeoff_point> points;
    std::vector<size_t> trial_of_point;
    for (size_t i = 0; i < outcome.trials.size(); ++i) {
        const candidate_figures& f = outcome.trials[i].figures;
        if (f.jitter.ratio_defined) {
            // Trials without a jitter ratio are left out, so point and trial indices drift apart.
            // If trial 1 of three is skipped, points 0 and 1 are trials 0 and 2, which
            // trial_of_point records.
            points.push_back({f.jitter.ratio, lag_size_ms(f)});
            trial_of_point.push_back(i);
        }
    }
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"jitter", "|lag| ms", "record", ""});
    for (size_t p : pareto_front(points)) {
        // Back to the trial's index, needed for its record and its mark. A start that is also the
        // best is marked "best", as that is tested first.
        const size_t i = trial_of_point[p];
        // A record whose lag was not measured stands on the front at 0 ms;
        // its cell says so.
        const bool lag_measured = outcome.trials[i].figures.lag.frames > 0;
        rows.push_back({workbench::fixed(points[p].jitter, 3),
                        lag_measured ? workbench::fixed(points[p].lag, 2) : std::string("-"),
                        params_text(outcome.trials[i].record),
                        i == outcome.best ? "best"
                        : i == 0          ? "start"
                                          : ""});
    }
    // The heading is still printed, followed by the reason the table is empty.
    if (points.empty()) {
        return text_grid(rows) + "none: no record tried has a jitter figure\n";
    }
    // The record column reads better left-aligned: pad it by hand.
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row[2].size());
    // With every cell in the column at full width, the right alignment in text_grid adds nothing
    // and the text stays on the left.
    for (auto& row : rows) row[2] = pad_right(row[2], width);
    return text_grid(rows);
}

}  // namespace tune
