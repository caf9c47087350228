/*
 * Scores a run's output against the raw finger position a fixed latency later and renders the
 * scores as JSON, a text table and HTML. common_latency walks the strokes once and feeds three
 * error_sums (the output, the output without prediction, the raw input) with the same target per
 * frame, so that their errors compare directly. The text table and the HTML both draw on
 * latency_rows, which formats the cells and takes the column to mark from best_at_common_latency,
 * so a change to a row shows in both.
 */
#include "workbench/common_latency.h"

#include <cmath>
#include <cstdio>

#include "workbench/frames.h"
#include "workbench/page_text.h"
#include "workbench/value_pool.h"

namespace workbench {
namespace {

// The distances go to a pool that sorts and spills them in blocks, so that a
// long recording's frames are never held at once.
struct error_sums {
    value_pool distance;
    double along = 0;
    double across = 0;
    size_t directed = 0;

    // Splits the error along and across the movement from now to target. With now (0,0), target
    // (10,0) and value (12,3) the error is (2,3): distance 3.61, along +2, across 3. The along sum
    // keeps its sign, so leads and lags cancel in its mean; the across sum takes sizes, so left
    // and right do not.
    void add(vec value, vec now, vec target, double direction_min_px) {
        const vec e = value - target;
        distance.add(length(e));
        const vec m = target - now;
        const double len = length(m);
        // A shorter movement gives no usable direction, but its distance is already in the pool,
        // so directed can be below the pool's count. A minimum above zero also keeps 1 / len
        // finite.
        if (len >= direction_min_px) {
            const vec u = (1 / len) * m;
            along += dot(e, u);
            across += std::fabs(cross(e, u));
            ++directed;
        }
    }

    bool done(latency_error& out) {
        out = latency_error();
        if (!distance.result(out.distance)) {
            return false;
        }
        out.directed = directed;
        if (directed > 0) {
            out.along_mean = along / static_cast<double>(directed);
            out.across_mean = across / static_cast<double>(directed);
        }
        return true;
    }
};

std::string fixed(double v, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

}  // namespace

// With a latency of 20 ms and a part's frames at 0, 10, 20 and 30 ms, the first two have targets
// at 20 and 30 ms; the third would need 40 ms and ends the part, so two frames count. On false,
// out may hold a partial frame count.
bool common_latency(stroke_reader& strokes, stroke_reader* without, double latency_ms,
                    const figure_settings& settings, common_latency_figures& out) {
    out = common_latency_figures();
    out.latency_ms = latency_ms;
    out.has_without = without != nullptr;
    if (!strokes.restart() || (without != nullptr && !without->restart())) {
        return false;
    }
    error_sums output, off, raw;
    stroke s, w;
    while (strokes.next(s)) {
        if (without != nullptr && !without->next(w)) {
            return false;
        }
        const std::vector<stroke_frames> whole = {frames_of(s)};
        const std::vector<stroke_frames> parts = engaged_parts(whole);
        std::vector<stroke_frames> other_parts;
        if (without != nullptr) {
            other_parts = engaged_parts(whole, {frames_of(w)});
        }
        for (size_t p = 0; p < parts.size(); ++p) {
            const stroke_frames& f = parts[p];
            // Parts and frames are paired by index, so a part of another length would set
            // unrelated frames side by side. Such a part is left out of off alone, whose count can
            // then be below out.frames.
            const bool matched =
                without != nullptr && p < other_parts.size() && other_parts[p].size() == f.size();
            size_t after = 0;
            for (size_t i = 0; i < f.size(); ++i) {
                const double target_ms = f[i].t_ms + latency_ms;
                // Stopping here relies on frame times that never go back within a part: no later
                // frame could have a target either.
                if (target_ms > f.back().t_ms) {
                    break;
                }
                const vec target = raw_at(f, target_ms, after);
                ++out.frames;
                out.predicted = out.predicted || f[i].prediction_on;
                output.add(f[i].output, f[i].raw, target, settings.direction_min_px);
                // The raw error is the movement reversed: a finger that goes 5 px within the
                // latency gives distance 5, along -5 and across 0.
                raw.add(f[i].raw, f[i].raw, target, settings.direction_min_px);
                if (matched) {
                    off.add(other_parts[p][i].output, f[i].raw, target, settings.direction_min_px);
                }
            }
        }
    }
    return output.done(out.output) && off.done(out.without) && raw.done(out.raw);
}

namespace {

std::string error_json(const latency_error& e) {
    const bool any = e.distance.count > 0;
    // Null keeps an error without frames from reading as a perfect 0.
    const auto n = [&](double v) { return any ? json_number(v, 6) : std::string("null"); };
    return "{\"count\":" + std::to_string(e.distance.count) + ",\"mean\":" + n(e.distance.mean) +
           ",\"p95\":" + n(e.distance.p95) + ",\"max\":" + n(e.distance.max) +
           ",\"along_mean\":" + (e.directed > 0 ? json_number(e.along_mean, 6) : "null") +
           ",\"across_mean\":" + (e.directed > 0 ? json_number(e.across_mean, 6) : "null") + "}";
}

}  // namespace

std::string common_latency_json(const common_latency_figures& f) {
    // Without prediction: the run's own output when it never predicted.
    const latency_error& off = f.predicted ? f.without : f.output;
    // A run that predicted and had no other run beside it has nothing to show here, which gives
    // null rather than an object with count 0.
    const bool off_known = !f.predicted || f.has_without;
    return "{\"latency_ms\":" + json_number(f.latency_ms, 6) +
           ",\"frames\":" + std::to_string(f.frames) + ",\"output_px\":" + error_json(f.output) +
           ",\"without_prediction_px\":" + (off_known ? error_json(off) : "null") +
           ",\"raw_px\":" + error_json(f.raw) + "}";
}

// Means of 2.0, 2.0 and 1.5 set tie at the second run and clear it at the third, so the result is
// 2; 1.5, 2.0 and 2.0 give 0. Means are compared exactly, so two that print alike can still have a
// winner.
int best_at_common_latency(const std::vector<common_latency_figures>& figures) {
    if (figures.size() < 2) {
        return -1;
    }
    int best = -1;
    bool tie = false;
    for (size_t i = 0; i < figures.size(); ++i) {
        // A run without frames has no mean to compete with; it neither wins nor ties.
        if (figures[i].output.distance.count == 0) {
            continue;
        }
        const double mean = figures[i].output.distance.mean;
        if (best < 0 || mean < figures[static_cast<size_t>(best)].output.distance.mean) {
            best = static_cast<int>(i);
            tie = false;
        } else if (mean == figures[static_cast<size_t>(best)].output.distance.mean) {
            tie = true;
        }
    }
    return tie ? -1 : best;
}

namespace {

struct latency_row {
    std::string label;
    std::vector<std::string> cells;
    int marked = -1;  // the cell with the check mark
};

// Expects one label per figure, in the same order. The labels must stay the first row, because
// common_latency_html makes row 0 the heading.
std::vector<latency_row> latency_rows(const std::vector<std::string>& labels,
                                      const std::vector<common_latency_figures>& figures) {
    const int best = best_at_common_latency(figures);
    std::vector<latency_row> rows;
    const auto cells = [&](auto cell) {
        std::vector<std::string> out;
        for (size_t i = 0; i < figures.size(); ++i) {
            out.push_back(cell(i));
        }
        return out;
    };
    const auto error = [](const latency_error& e) {
        return e.distance.count == 0
                   ? std::string("-")
                   : fixed(e.distance.mean, 2) + " / " + fixed(e.distance.p95, 2) + " / " +
                         fixed(e.distance.max, 2);
    };
    rows.push_back({"", labels, -1});
    rows.push_back(
        {"frames", cells([&](size_t i) { return std::to_string(figures[i].frames); }), -1});
    rows.push_back({"output distance (px): mean / p95 / max",
                    cells([&](size_t i) { return error(figures[i].output); }), best});
    rows.push_back({"output along, signed / across (px)", cells([&](size_t i) {
                        const latency_error& e = figures[i].output;
                        return e.directed > 0
                                   ? fixed(e.along_mean, 2) + " / " + fixed(e.across_mean, 2)
                                   : std::string("-");
                    }),
                    -1});
    // The same choice as in common_latency_json; the two must change together.
    rows.push_back({"no prediction (px): mean / p95 / max", cells([&](size_t i) {
                        const common_latency_figures& f = figures[i];
                        return !f.predicted    ? error(f.output)
                               : f.has_without ? error(f.without)
                                               : std::string("-");
                    }),
                    -1});
    rows.push_back({"raw, nothing done (px): mean / p95 / max",
                    cells([&](size_t i) { return error(figures[i].raw); }), -1});
    return rows;
}

// Takes the latency from the first run, so it holds only for figures computed at one latency.
std::string title(const std::vector<common_latency_figures>& figures) {
    if (figures.empty()) {
        return "against the finger one common latency later";
    }
    return "against the finger one common latency later (" + fixed(figures[0].latency_ms, 1) +
           " ms" + (figures[0].chosen_by.empty() ? "" : ", " + figures[0].chosen_by) + ")";
}

// Covers element text, which is where common_latency_html puts the results; a quoted attribute
// would need its quotes escaped too.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    }
    return out;
}

}  // namespace

std::string common_latency_table(const std::vector<std::string>& labels,
                                 const std::vector<common_latency_figures>& figures) {
    std::string text = "\n" + title(figures) + "\n";
    for (const latency_row& r : latency_rows(labels, figures)) {
        char head[64];
        std::snprintf(head, sizeof head, "  %-40s", r.label.c_str());
        text += head;
        for (size_t i = 0; i < r.cells.size(); ++i) {
            // Right-aligned in 24 columns; the check mark takes one.
            const std::string value =
                static_cast<int>(i) == r.marked ? "\u2713 " + r.cells[i] : r.cells[i];
            // Counted from the bare cell because the check mark is three bytes in UTF-8 but one
            // column wide. A marked "1.25 / 3.10 / 7.00" has 18 + 2 columns and gets 5 spaces
            // before it, an unmarked one 7. A cell wider than 24 still gets one space.
            const size_t width = r.cells[i].size() + (static_cast<int>(i) == r.marked ? 2 : 0);
            text += std::string(1 + (width < 24 ? 24 - width : 0), ' ') + value;
        }
        text += "\n";
    }
    return text;
}

std::string common_latency_html(const std::vector<std::string>& labels,
                                const std::vector<common_latency_figures>& figures) {
    std::string html = "<h2>At a common latency</h2>\n<p class=\"hint\">" +
                       escaped(title(figures)) + "</p>\n<table class=\"figures latency\">\n";
    const std::vector<latency_row> rows = latency_rows(labels, figures);
    for (size_t k = 0; k < rows.size(); ++k) {
        const latency_row& r = rows[k];
        const char* cell = k == 0 ? "th" : "td";
        html += std::string("<tr><") + cell + " class=\"label\">" + escaped(r.label) + "</" + cell +
                ">";
        for (size_t i = 0; i < r.cells.size(); ++i) {
            const bool marked = static_cast<int>(i) == r.marked;
            html += std::string("<") + cell + " class=\"value" + (marked ? " better" : "") + "\">" +
                    (marked ? "\u2713 " : "") + escaped(r.cells[i]) + "</" + cell + ">";
        }
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

}  // namespace workbench
