// The figures against the truth as text: the --stats section, the JSON
// object and the verdict lines.
#include <cmath>
#include <cstdio>

#include "panel/json_value.h"
#include "workbench/truth.h"

namespace panel {
namespace {

// The precision is passed at run time through `%.*f`, so fixed(0.456, 2) gives "0.46". Text longer
// than the 48-byte buffer is cut, not written past its end.
std::string fixed(double v, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// The density is in px per cm, so dividing gives centimetres and the factor 10 makes millimetres:
// at 146 px/cm, 73 px is 5 mm. The density must not be zero.
double mm(const truth_figures& f, double px) {
    return px / f.density * 10;
}

std::string json_number(double v) {
    return json_number_text(v);
}

// An unmeasured summary keeps its count but has null for the values, so that a reader can tell
// "nothing measured" from a true distance of 0. `defined` lets the caller force the nulls; with
// true, the summary's own count decides alone.
std::string json_summary(const distance_summary& s, bool defined) {
    if (!defined || s.count == 0) {
        return "{\"count\": " + std::to_string(s.count) +
               ", \"rms\": null, \"mean\": null, \"p95\": null, \"max\": null}";
    }
    return "{\"count\": " + std::to_string(s.count) + ", \"rms\": " + json_number(s.rms) +
           ", \"mean\": " + json_number(s.mean) + ", \"p95\": " + json_number(s.p95) +
           ", \"max\": " + json_number(s.max) + "}";
}

// `v` is computed by the caller even when it is not defined, and is then dropped. Callers can
// therefore pass a conversion or a difference without guarding it first.
std::string or_null(bool defined, double v) {
    return defined ? json_number(v) : "null";
}

// Writes one named member, without a leading comma, for the caller to join. Three conditions
// apply: the distances and the offset need rest frames, the settle times need at least one settled
// hold, and the overshoot relies on its own count. A run that rested but never settled thus has
// distances next to null settle times.
std::string rest_json(const truth_figures& f, const rest_side& side, const char* name) {
    const bool any = f.rest_frames > 0;
    return std::string("\"") + name + "\": {\"distance_px\": " + json_summary(side.distance, any) +
           ", \"rms_mm\": " + or_null(any, mm(f, side.distance.rms)) +
           ", \"mean_offset_px\": " + or_null(any, side.mean_offset_px) +
           ", \"settled_holds\": " + std::to_string(side.settled) +
           ", \"settle_ms\": {\"mean\": " + or_null(side.settled > 0, side.settle_mean_ms) +
           ", \"max\": " + or_null(side.settled > 0, side.settle_max_ms) + "}" +
           ", \"stop_overshoot_px\": " + json_summary(side.stop_overshoot, true) + "}";
}

// The signed mean along the movement is defined by the count of `across`, not of `distance`. When
// there are distances but no across values, it is written as null instead of a 0 that would read
// as "neither ahead nor behind".
std::string prediction_json(const prediction_side& p, const char* name) {
    const bool any = p.distance.count > 0;
    return std::string("\"") + name + "\": {\"distance_px\": " + json_summary(p.distance, any) +
           ", \"along_mean_px\": " + or_null(p.across.count > 0, p.along_mean_px) +
           ", \"across_px\": " + json_summary(p.across, true) + "}";
}

}  // namespace

// Gives one line for rest, then either one "not measured" line for moving or two lines, for across
// and lag. The wording is also data: truth_html finds ": within " and ": over " in it to choose a
// style, and truth_json puts the lines into JSON strings as they are. Changed wording has to keep
// these markers and stay free of quotes and backslashes.
std::vector<std::string> truth_verdicts(const truth_figures& f, const truth_thresholds& t) {
    std::vector<std::string> lines;
    if (f.rest_frames == 0) {
        lines.push_back("at rest: not measured (no frame at rest: the truth never rests 100 ms)");
    } else {
        // The unrounded value is compared, and a value equal to the threshold is within. The text
        // can therefore look equal and still be over: 0.504 mm prints as "0.50 mm" but is over 0.5
        // mm.
        const double out = mm(f, f.rest_output.distance.rms);
        lines.push_back(
            "at rest: output " + fixed(out, 2) + " mm RMS from the resting finger (raw " +
            fixed(mm(f, f.rest_raw.distance.rms), 2) +
            " mm): " + (out <= t.rest_mm ? "within " : "over ") + fixed(t.rest_mm, 1) + " mm");
    }
    if (f.across_output.count == 0) {
        lines.push_back(
            "moving: not measured (no frame where the truth moves faster than 1.5 cm/s)");
    } else {
        const double p95 = mm(f, f.across_output.p95);
        lines.push_back("moving: 95 % of frames within " + fixed(p95, 2) +
                        " mm across the true path (raw " + fixed(mm(f, f.across_raw.p95), 2) +
                        " mm): " + (p95 <= t.across_mm ? "within " : "over ") +
                        fixed(t.across_mm, 1) + " mm");
        // Negative when the output leads the raw input; the sign then moves into the wording and
        // the number is printed positive. With a lag of 14 ms and a raw lag of 10 ms the line
        // reads "adds 4.0 ms to the raw input's 10.0 ms: within 6 ms" at the default threshold.
        // With 8 ms it reads "runs 2.0 ms ahead", which is within for any threshold from 0 up.
        const double added = f.lag_ms - f.raw_lag_ms;
        lines.push_back(
            "lag: " +
            (added >= 0 ? "adds " + fixed(added, 1) + " ms to the raw input's "
                        : "runs " + fixed(-added, 1) + " ms ahead of the raw input's ") +
            fixed(f.raw_lag_ms, 1) + " ms: " + (added <= t.added_lag_ms ? "within " : "over ") +
            fixed(t.added_lag_ms, 0) + " ms");
    }
    return lines;
}

// Built by plain concatenation: every section after the first starts with its own comma and closes
// its own braces, so a section can be added between two others without touching them. The
// thresholds are written along with the figures, so the verdicts can be checked from the object
// alone.
std::string truth_json(const truth_figures& f, const truth_thresholds& t) {
    const bool moving = f.moving_frames > 0;
    std::string j = "{\"frames\": " + std::to_string(f.frames) +
                    ", \"frames_with_truth\": " + std::to_string(f.frames_with_truth) +
                    ", \"thresholds\": {\"rest_mm\": " + json_number(t.rest_mm) +
                    ", \"across_mm\": " + json_number(t.across_mm) +
                    ", \"added_lag_ms\": " + json_number(t.added_lag_ms) + "}";
    const bool rest = f.rest_frames > 0;
    // The RMS values stand here directly and again inside the "output" and "raw" objects. Both
    // come from the same fields, so a change to one place should be made in the other.
    j += ", \"rest\": {\"frames\": " + std::to_string(f.rest_frames) +
         ", \"holds\": " + std::to_string(f.holds) +
         ", \"output_rms_px\": " + or_null(rest, f.rest_output.distance.rms) +
         ", \"raw_rms_px\": " + or_null(rest, f.rest_raw.distance.rms) +
         ", \"output_rms_mm\": " + or_null(rest, mm(f, f.rest_output.distance.rms)) +
         ", \"raw_rms_mm\": " + or_null(rest, mm(f, f.rest_raw.distance.rms)) + ", " +
         rest_json(f, f.rest_output, "output") + ", " + rest_json(f, f.rest_raw, "raw") + "}";
    j += ", \"moving\": {\"frames\": " + std::to_string(f.moving_frames) +
         ", \"lag_ms\": " + or_null(moving, f.lag_ms) +
         ", \"raw_lag_ms\": " + or_null(moving, f.raw_lag_ms) +
         ", \"added_lag_ms\": " + or_null(moving, f.lag_ms - f.raw_lag_ms) +
         ", \"across_output_px\": " + json_summary(f.across_output, true) +
         ", \"across_raw_px\": " + json_summary(f.across_raw, true) +
         ", \"across_output_p95_mm\": " +
         or_null(f.across_output.count > 0, mm(f, f.across_output.p95)) +
         ", \"across_raw_p95_mm\": " + or_null(f.across_raw.count > 0, mm(f, f.across_raw.p95)) +
         ", \"bands\": [";
    // A band without frames stays in the array with null lags, so the positions of the bands do
    // not depend on which speeds a run contained.
    for (size_t i = 0; i < f.bands.size(); ++i) {
        const band_lag& b = f.bands[i];
        j += std::string(i == 0 ? "" : ", ") + "{\"speed_cm_s\": [" + json_number(b.low_cm_s) +
             ", " + json_number(b.high_cm_s) + "], \"frames\": " + std::to_string(b.frames) +
             ", \"lag_ms\": " + or_null(b.frames > 0, b.lag_ms) +
             ", \"raw_lag_ms\": " + or_null(b.frames > 0, b.raw_lag_ms) + "}";
    }
    // Closes the bands array and then the "moving" object.
    j += "]}";
    j += ", \"prediction\": {\"frames\": " + std::to_string(f.predicted_frames) +
         ", \"min_latency_ms\": " + or_null(f.predicted_frames > 0, f.min_latency_ms) +
         ", \"max_latency_ms\": " + or_null(f.predicted_frames > 0, f.max_latency_ms) + ", " +
         prediction_json(f.prediction_output, "output") + ", " +
         prediction_json(f.prediction_raw, "raw") +
         ", \"lift_overshoot_output_px\": " + json_summary(f.lift_overshoot_output, true) +
         ", \"lift_overshoot_raw_px\": " + json_summary(f.lift_overshoot_raw, true) + "}";
    // The verdicts are made with the same `t` that was written under "thresholds" above. They go
    // in unescaped, which works because they consist of fixed wording and formatted numbers.
    j += ", \"verdicts\": [";
    const std::vector<std::string> verdicts = truth_verdicts(f, t);
    for (size_t i = 0; i < verdicts.size(); ++i) {
        j += std::string(i == 0 ? "\"" : ", \"") + verdicts[i] + "\"";
    }
    j += "]}";
    return j;
}

namespace {

// The rows of the figures against the truth: a heading (no cells) or a
// label with one cell per run.
struct truth_row {
    std::string label;
    std::vector<std::string> cells;
    bool heading = false;
};

std::string pair_text(double a, double b, int digits) {
    return fixed(a, digits) + " / " + fixed(b, digits);
}

// The one source of rows for both the text table and the HTML table, so the two show the same
// figures in the same order. Cells are matched to runs by position only, so `labels` must have one
// entry per run, in the order of `figures`. A "-" marks a figure that a run has no frames for.
std::vector<truth_row> truth_rows(const std::vector<std::string>& labels,
                                  const std::vector<truth_figures>& figures,
                                  const truth_thresholds& t) {
    std::vector<truth_row> rows;
    const auto heading = [&](const std::string& text) { rows.push_back({text, {}, true}); };
    const auto row = [&](const std::string& label, const std::vector<std::string>& cells) {
        rows.push_back({label, cells, false});
    };
    // Calls `cell` once per run in order, which gives each row as many cells as there are figures.
    const auto each = [&](auto cell) {
        std::vector<std::string> cells;
        for (const truth_figures& f : figures) {
            cells.push_back(cell(f));
        }
        return cells;
    };
    // The run labels go in as an ordinary row with an empty label and serve as the column heads.
    row("", labels);
    row("frames with truth", each([](const truth_figures& f) {
            return std::to_string(f.frames_with_truth) + " of " + std::to_string(f.frames);
        }));
    heading("at rest (threshold " + fixed(t.rest_mm, 1) + " mm)");
    row("frames at rest, holds", each([](const truth_figures& f) {
            return std::to_string(f.rest_frames) + ", " + std::to_string(f.holds);
        }));
    // Puts the "-" for runs without rest frames in one place, so the lambdas below can read the
    // rest figures directly. They have to return std::string, to match the other branch.
    const auto rest = [&](const char* label, auto value) {
        row(label, each([&](const truth_figures& f) {
                return f.rest_frames > 0 ? value(f) : std::string("-");
            }));
    };
    rest("output RMS distance (px / mm)", [](const truth_figures& f) {
        return pair_text(f.rest_output.distance.rms, mm(f, f.rest_output.distance.rms), 2);
    });
    rest("raw RMS distance (px / mm)", [](const truth_figures& f) {
        return pair_text(f.rest_raw.distance.rms, mm(f, f.rest_raw.distance.rms), 2);
    });
    rest("largest distance, output / raw (px)", [](const truth_figures& f) {
        return pair_text(f.rest_output.distance.max, f.rest_raw.distance.max, 2);
    });
    rest("mean offset, output / raw (px)", [](const truth_figures& f) {
        return pair_text(f.rest_output.mean_offset_px, f.rest_raw.mean_offset_px, 2);
    });
    // Needs a second check inside the first: a run can have rest frames and yet no hold that
    // settled, and its settle times would then print as 0.0.
    rest("settle after a stop, mean / max (ms)", [](const truth_figures& f) {
        return f.rest_output.settled > 0
                   ? pair_text(f.rest_output.settle_mean_ms, f.rest_output.settle_max_ms, 1)
                   : std::string("-");
    });
    rest("holds settled, output / raw", [](const truth_figures& f) {
        return std::to_string(f.rest_output.settled) + " / " + std::to_string(f.rest_raw.settled);
    });
    rest("past the rest point, output max (px)",
         [](const truth_figures& f) { return fixed(f.rest_output.stop_overshoot.max, 2); });
    heading("moving (threshold " + fixed(t.across_mm, 1) + " mm across, " +
            fixed(t.added_lag_ms, 0) + " ms added lag)");
    row("frames moving",
        each([](const truth_figures& f) { return std::to_string(f.moving_frames); }));
    // The same guard as for rest, on the moving frames.
    const auto moving = [&](const char* label, auto value) {
        row(label, each([&](const truth_figures& f) {
                return f.moving_frames > 0 ? value(f) : std::string("-");
            }));
    };
    moving("lag, output / raw (ms)",
           [](const truth_figures& f) { return pair_text(f.lag_ms, f.raw_lag_ms, 1); });
    moving("added lag (ms)",
           [](const truth_figures& f) { return fixed(f.lag_ms - f.raw_lag_ms, 1); });
    moving("across, output RMS / p95 (px)", [](const truth_figures& f) {
        return pair_text(f.across_output.rms, f.across_output.p95, 2);
    });
    moving("across, raw RMS / p95 (px)",
           [](const truth_figures& f) { return pair_text(f.across_raw.rms, f.across_raw.p95, 2); });
    moving("across p95, output / raw (mm)", [&](const truth_figures& f) {
        return pair_text(mm(f, f.across_output.p95), mm(f, f.across_raw.p95), 2);
    });
    // The first run supplies the bands' number and limits, and every other run is read at the same
    // index `k`. All runs must therefore have the same bands in the same order.
    if (!figures.empty()) {
        for (size_t k = 0; k < figures[0].bands.size(); ++k) {
            const band_lag& band = figures[0].bands[k];
            // A lower limit under 2 keeps one decimal, so that 1.5 is not rounded to a whole
            // number, and an infinite upper limit becomes a plus sign. Limits of 1.5 and 5 give
            // "lag at 1.5-5 cm/s", while 20 and infinity give "lag at 20+ cm/s".
            const std::string label =
                "lag at " + fixed(band.low_cm_s, band.low_cm_s < 2 ? 1 : 0) +
                (std::isfinite(band.high_cm_s) ? "-" + fixed(band.high_cm_s, 0)
                                               : std::string("+")) +
                " cm/s, output / raw (ms)";
            row(label, each([&](const truth_figures& f) {
                    const band_lag& g = f.bands[k];
                    return g.frames > 0 ? pair_text(g.lag_ms, g.raw_lag_ms, 1) : std::string("-");
                }));
        }
    }
    // One heading covers all columns, so the first run's latency has to hold for every run. Zero
    // means that each frame was scored at its own latency, and no number is named.
    heading(!figures.empty() && figures[0].common_latency_ms > 0
                ? "prediction against the truth " + fixed(figures[0].common_latency_ms, 1) +
                      " ms later (common latency)"
                : std::string("prediction against the truth one latency later"));
    row("frames predicted",
        each([](const truth_figures& f) { return std::to_string(f.predicted_frames); }));
    const auto predicted = [&](const char* label, auto value) {
        row(label, each([&](const truth_figures& f) {
                return f.predicted_frames > 0 ? value(f) : std::string("-");
            }));
    };
    predicted("error, output mean / p95 (px)", [](const truth_figures& f) {
        return pair_text(f.prediction_output.distance.mean, f.prediction_output.distance.p95, 2);
    });
    predicted("error, raw mean / p95 (px)", [](const truth_figures& f) {
        return pair_text(f.prediction_raw.distance.mean, f.prediction_raw.distance.p95, 2);
    });
    predicted("along (signed) / across, output (px)", [](const truth_figures& f) {
        return pair_text(f.prediction_output.along_mean_px, f.prediction_output.across.mean, 2);
    });
    // Stands outside the `predicted` guard, because overshoot is counted per stroke and has its
    // own count. The output's count decides for both numbers.
    row("overshoot at lift-off, output / raw (px)", each([](const truth_figures& f) {
            return f.lift_overshoot_output.count > 0
                       ? pair_text(f.lift_overshoot_output.mean, f.lift_overshoot_raw.mean, 2)
                       : std::string("-");
        }));
    return rows;
}

}  // namespace

std::string truth_table(const std::vector<std::string>& labels,
                        const std::vector<truth_figures>& figures, const std::string& truth_name,
                        const truth_thresholds& t) {
    std::string text = "\nagainst the truth (" + truth_name + ")\n";
    for (const truth_row& r : truth_rows(labels, figures, t)) {
        if (r.heading) {
            text += r.label + "\n";
            continue;
        }
        // Two spaces and a label padded to 40 make a 42-column margin. A longer label pushes its
        // cells to the right, and one over 61 characters is cut by the buffer. Headings are
        // appended above without this buffer and can have any length.
        char head[64];
        std::snprintf(head, sizeof head, "  %-40s", r.label.c_str());
        text += head;
        for (const std::string& c : r.cells) {
            // Each cell is a space and 24 right-aligned columns. Longer text, such as a long run
            // label, shifts the rest of its row, and past 62 characters it is cut.
            char cell[64];
            std::snprintf(cell, sizeof cell, " %24s", c.c_str());
            text += cell;
        }
        text += "\n";
    }
    text += "verdicts\n";
    for (size_t i = 0; i < figures.size(); ++i) {
        for (const std::string& line : truth_verdicts(figures[i], t)) {
            // The run's label is needed only when there are several runs to tell apart; it is then
            // read from `labels` at the run's own index.
            text += "  " + (figures.size() > 1 ? labels[i] + ": " : std::string()) + line + "\n";
        }
    }
    return text;
}

namespace {

// Works character by character on the source text, so an ampersand it has just written is not
// escaped again: "a<b" becomes "a&lt;b". Apply it once to plain text only; a second pass would
// turn "&lt;" into "&amp;lt;".
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string truth_html(const std::vector<std::string>& labels,
                       const std::vector<truth_figures>& figures, const std::string& truth_name,
                       const truth_thresholds& t) {
    // The verdicts' marks: styled here, so that pages without a truth stay as they were.
    std::string html =
        "<style>\nul.verdicts li.within { color: #0a7a2f; }\n"
        "ul.verdicts li.over { color: #b00020; font-weight: 600; }\n"
        "ul.verdicts li.not-measured { color: #555; }\n</style>\n"
        "<h2>Against the truth</h2>\n<p class=\"hint\">true path: " +
        escaped(truth_name) + "</p>\n<ul class=\"verdicts\">\n";
    for (size_t i = 0; i < figures.size(); ++i) {
        for (const std::string& line : truth_verdicts(figures[i], t)) {
            // The class is read from the verdict's wording, before the run's label is put in
            // front, so a label that happens to contain ": over " cannot change it. A line with
            // neither marker counts as not measured.
            const bool within = line.find(": within ") != std::string::npos;
            const bool over = line.find(": over ") != std::string::npos;
            html += std::string("<li class=\"") +
                    (within ? "within"
                     : over ? "over"
                            : "not-measured") +
                    "\">" +
                    escaped((figures.size() > 1 ? labels[i] + ": " : std::string()) + line) +
                    "</li>\n";
        }
    }
    html += "</ul>\n<table class=\"figures truth\">\n";
    for (const truth_row& r : truth_rows(labels, figures, t)) {
        if (r.heading) {
            // The heading spans the label column and one column per run: with 3 runs the colspan
            // is 4.
            html += "<tr class=\"section\"><td colspan=\"" + std::to_string(figures.size() + 1) +
                    "\">" + escaped(r.label) + "</td></tr>\n";
            continue;
        }
        html += "<tr><td class=\"label\">" + escaped(r.label) + "</td>";
        // The cells of the first row are the run labels, which come from the caller, so the cells
        // are escaped just like the row labels.
        for (const std::string& c : r.cells) {
            html += "<td class=\"value\">" + escaped(c) + "</td>";
        }
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

}  // namespace panel
