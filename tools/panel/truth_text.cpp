// The figures against the truth as text: the --stats section, the JSON
// object and the verdict lines.
#include <cmath>
#include <cstdio>

#include "truth.h"

namespace panel {
namespace {

// Rounds to `digits` decimals: 1.26 with one digit gives "1.3".
std::string fixed(double v, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// The density is in pixels per centimetre and must not be 0: 30 px at 150 px/cm is 0.2 cm, so 2
// mm.
double mm(const truth_figures& f, double px) { return px / f.density * 10; }

// NaN and infinity have no JSON form and become null. Six significant digits are kept, so 1234567
// is written as 1.23457e+06.
std::string json_number(double v) {
    if (!std::isfinite(v)) {
        return "null";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Keeps the same keys whether or not there is a measurement, so a reader can rely on them. The
// count is written even when `defined` is false and the figures are null.
std::string json_summary(const distance_summary& s, bool defined) {
    if (!defined || s.count == 0) {
        return "{\"count\": " + std::to_string(s.count) +
               ", \"rms\": null, \"mean\": null, \"p95\": null, \"max\": null}";
    }
    return "{\"count\": " + std::to_string(s.count) + ", \"rms\": " + json_number(s.rms) +
           ", \"mean\": " + json_number(s.mean) + ", \"p95\": " + json_number(s.p95) +
           ", \"max\": " + json_number(s.max) + "}";
}

// `v` is computed before the call even when it isn't defined, so `defined` decides only what is
// written.
std::string or_null(bool defined, double v) { return defined ? json_number(v) : "null"; }

// Returns a named member without enclosing braces, for truth_json to join with commas. The
// distances depend on whether the run has frames at rest, while the settling times need a hold
// that settled: a run can have the former and still show null for the latter.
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

// Also a bare member. The mean along the path is written only when the distances across it have a
// count, which may be 0 while the total distance has figures.
std::string prediction_json(const prediction_side& p, const char* name) {
    const bool any = p.distance.count > 0;
    return std::string("\"") + name + "\": {\"distance_px\": " + json_summary(p.distance, any) +
           ", \"along_mean_px\": " + or_null(p.across.count > 0, p.along_mean_px) +
           ", \"across_px\": " + json_summary(p.across, true) + "}";
}

}  // namespace

// Gives one line for the rest and one or two for the movement, so two or three in all. A figure
// equal to its threshold counts as within. truth_json puts these lines between quotes as they are,
// so their wording must stay free of quotes and backslashes.
std::vector<std::string> truth_verdicts(const truth_figures& f, const truth_thresholds& t) {
    std::vector<std::string> lines;
    if (f.rest_frames == 0) {
        lines.push_back("at rest: not measured (no frame at rest: the truth never rests 100 ms)");
    } else {
        // The comparison uses the unrounded figure: with a threshold of 0.5 mm, 0.504 is printed
        // as 0.50 and still judged "over".
        const double out = mm(f, f.rest_output.distance.rms);
        lines.push_back("at rest: output " + fixed(out, 2) + " mm RMS from the resting finger (raw " +
                        fixed(mm(f, f.rest_raw.distance.rms), 2) + " mm): " +
                        (out <= t.rest_mm ? "within " : "over ") + fixed(t.rest_mm, 1) + " mm");
    }
    // This one count decides for the lag line as well: without it, a single "not measured" line
    // stands for both.
    if (f.across_output.count == 0) {
        lines.push_back("moving: not measured (no frame where the truth moves faster than 1.5 cm/s)");
    } else {
        const double p95 = mm(f, f.across_output.p95);
        lines.push_back("moving: 95 % of frames within " + fixed(p95, 2) +
                        " mm across the true path (raw " + fixed(mm(f, f.across_raw.p95), 2) +
                        " mm): " + (p95 <= t.across_mm ? "within " : "over ") +
                        fixed(t.across_mm, 1) + " mm");
        // Signed: 20 ms against a raw 12 ms adds 8.0, while 10 ms against 12 ms takes off 2.0.
        // Only the printed size loses its sign; the threshold is compared with the signed value,
        // so a reduction passes any threshold of 0 or more.
        const double added = f.lag_ms - f.raw_lag_ms;
        lines.push_back("lag: " + std::string(added >= 0 ? "adds " : "takes off ") +
                        fixed(std::fabs(added), 1) + " ms to the raw input's " +
                        fixed(f.raw_lag_ms, 1) + " ms: " +
                        (added <= t.added_lag_ms ? "within " : "over ") +
                        fixed(t.added_lag_ms, 0) + " ms");
    }
    return lines;
}

// Builds the whole object on one line. Figures without data are written as null instead of being
// left out, so the set of keys is the same for each run; only the lengths of the bands and
// verdicts arrays vary.
std::string truth_json(const truth_figures& f, const truth_thresholds& t) {
    const bool moving = f.moving_frames > 0;
    std::string j = "{\"frames\": " + std::to_string(f.frames) +
                    ", \"frames_with_truth\": " + std::to_string(f.frames_with_truth) +
                    ", \"thresholds\": {\"rest_mm\": " + json_number(t.rest_mm) +
                    ", \"across_mm\": " + json_number(t.across_mm) +
                    ", \"added_lag_ms\": " + json_number(t.added_lag_ms) + "}";
    const bool rest = f.rest_frames > 0;
    // The four overall RMS figures appear again inside the "output" and "raw" members, there with
    // the rest of each side's summary.
    j += ", \"rest\": {\"frames\": " + std::to_string(f.rest_frames) +
         ", \"holds\": " + std::to_string(f.holds) +
         ", \"output_rms_px\": " + or_null(rest, f.rest_output.distance.rms) +
         ", \"raw_rms_px\": " + or_null(rest, f.rest_raw.distance.rms) +
         ", \"output_rms_mm\": " + or_null(rest, mm(f, f.rest_output.distance.rms)) +
         ", \"raw_rms_mm\": " + or_null(rest, mm(f, f.rest_raw.distance.rms)) + ", " +
         rest_json(f, f.rest_output, "output") + ", " + rest_json(f, f.rest_raw, "raw") + "}";
    // Lags depend on the number of moving frames, the distances across the path on their own
    // counts, so one group can be null while the other has figures.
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
    for (size_t i = 0; i < f.bands.size(); ++i) {
        const band_lag& b = f.bands[i];
        // An open upper limit is infinite and so comes out as null, the same form the panel model
        // uses for its last band.
        j += std::string(i == 0 ? "" : ", ") + "{\"speed_cm_s\": [" + json_number(b.low_cm_s) +
             ", " + json_number(b.high_cm_s) + "], \"frames\": " + std::to_string(b.frames) +
             ", \"lag_ms\": " + or_null(b.frames > 0, b.lag_ms) +
             ", \"raw_lag_ms\": " + or_null(b.frames > 0, b.raw_lag_ms) + "}";
    }
    // Closes the bands array and the "moving" object together.
    j += "]}";
    // The latencies and the two prediction members cover predicted frames; the overshoots at
    // lift-off follow their own counts and can hold figures when no frame was predicted.
    j += ", \"prediction\": {\"frames\": " + std::to_string(f.predicted_frames) +
         ", \"min_latency_ms\": " + or_null(f.predicted_frames > 0, f.min_latency_ms) +
         ", \"max_latency_ms\": " + or_null(f.predicted_frames > 0, f.max_latency_ms) + ", " +
         prediction_json(f.prediction_output, "output") + ", " +
         prediction_json(f.prediction_raw, "raw") +
         ", \"lift_overshoot_output_px\": " + json_summary(f.lift_overshoot_output, true) +
         ", \"lift_overshoot_raw_px\": " + json_summary(f.lift_overshoot_raw, true) + "}";
    j += ", \"verdicts\": [";
    // The same lines the table ends with, so the two outputs can't disagree on a verdict.
    const std::vector<std::string> verdicts = truth_verdicts(f, t);
    for (size_t i = 0; i < verdicts.size(); ++i) {
        j += std::string(i == 0 ? "\"" : ", \"") + verdicts[i] + "\"";
    }
    j += "]}";
    return j;
}

namespace {

// One row: a label, then one column per run.
struct table_builder {
    std::string text;
    size_t columns = 1;

    // Pads the label to 40 characters and right-aligns each cell in 24, which lines up the columns
    // of the runs. Longer text pushes the rest of its row to the right, and what exceeds the
    // 64-byte buffers is cut off.
    void row(const std::string& label, const std::vector<std::string>& cells) {
        char head[64];
        std::snprintf(head, sizeof head, "  %-40s", label.c_str());
        text += head;
        for (const std::string& c : cells) {
            char cell[64];
            std::snprintf(cell, sizeof cell, " %24s", c.c_str());
            text += cell;
        }
        text += "\n";
    }
};

// Two figures in one cell with the same number of decimals, such as "1.25 / 0.08".
std::string pair_text(double a, double b, int digits) {
    return fixed(a, digits) + " / " + fixed(b, digits);
}

}  // namespace

// Lays the runs side by side, one column each, in sections for rest, movement, prediction and
// verdicts. labels[i] names figures[i], so the two lists must have the same length and order.
std::string truth_table(const std::vector<std::string>& labels,
                        const std::vector<truth_figures>& figures, const std::string& truth_name,
                        const truth_thresholds& t) {
    table_builder b;
    b.text = "\nagainst the truth (" + truth_name + ")\n";
    // Calls `cell` once for each run, in order, and returns the cells of one row. A run without a
    // figure must still give a cell, the "-" below, or the later runs would slide under the wrong
    // heading.
    const auto each = [&](auto cell) {
        std::vector<std::string> cells;
        for (const truth_figures& f : figures) {
            cells.push_back(cell(f));
        }
        return cells;
    };
    b.row("", labels);
    b.row("frames with truth", each([](const truth_figures& f) {
              return std::to_string(f.frames_with_truth) + " of " + std::to_string(f.frames);
          }));
    b.text += "at rest (threshold " + fixed(t.rest_mm, 1) + " mm)\n";
    b.row("frames at rest, holds", each([](const truth_figures& f) {
              return std::to_string(f.rest_frames) + ", " + std::to_string(f.holds);
          }));
    // Wraps a row so that `value` is called only for runs with frames at rest; the others show
    // "-". The wrappers for moving and predicted frames further down work the same way with their
    // own counts.
    const auto rest = [&](const char* label, auto value) {
        b.row(label, each([&](const truth_figures& f) {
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
    // Needs a second check, because a run can have frames at rest without a hold that settled.
    rest("settle after a stop, mean / max (ms)", [](const truth_figures& f) {
        return f.rest_output.settled > 0
                   ? pair_text(f.rest_output.settle_mean_ms, f.rest_output.settle_max_ms, 1)
                   : std::string("-");
    });
    rest("holds settled, output / raw", [](const truth_figures& f) {
        return std::to_string(f.rest_output.settled) + " / " + std::to_string(f.rest_raw.settled);
    });
    rest("past the rest point, output max (px)", [](const truth_figures& f) {
        return fixed(f.rest_output.stop_overshoot.max, 2);
    });
    b.text += "moving (threshold " + fixed(t.across_mm, 1) + " mm across, " +
              fixed(t.added_lag_ms, 0) + " ms added lag)\n";
    b.row("frames moving", each([](const truth_figures& f) { return std::to_string(f.moving_frames); }));
    // A run counts as moving by its frames here, whereas the verdict lines go by the count of
    // distances across the path.
    const auto moving = [&](const char* label, auto value) {
        b.row(label, each([&](const truth_figures& f) {
                  return f.moving_frames > 0 ? value(f) : std::string("-");
              }));
    };
    moving("lag, output / raw (ms)",
           [](const truth_figures& f) { return pair_text(f.lag_ms, f.raw_lag_ms, 1); });
    moving("added lag (ms)", [](const truth_figures& f) { return fixed(f.lag_ms - f.raw_lag_ms, 1); });
    moving("across, output RMS / p95 (px)", [](const truth_figures& f) {
        return pair_text(f.across_output.rms, f.across_output.p95, 2);
    });
    moving("across, raw RMS / p95 (px)", [](const truth_figures& f) {
        return pair_text(f.across_raw.rms, f.across_raw.p95, 2);
    });
    // Captures by reference only to match the other row functions; the density used for the
    // conversion is that of each run, so runs from different panels compare in millimetres.
    moving("across p95, output / raw (mm)", [&](const truth_figures& f) {
        return pair_text(mm(f, f.across_output.p95), mm(f, f.across_raw.p95), 2);
    });
    // The bands of the first run label the rows, and the other runs are read at the same index k,
    // so all runs must have the same bands in the same order. Without runs there is nothing to
    // take them from.
    if (!figures.empty()) {
        for (size_t k = 0; k < figures[0].bands.size(); ++k) {
            const band_lag& band = figures[0].bands[k];
            // One decimal is shown only below 2 cm/s, where a whole number would hide the limit:
            // 1.5 to 5 reads "1.5-5", and 50 with no upper limit reads "50+".
            const std::string label =
                "lag at " + fixed(band.low_cm_s, band.low_cm_s < 2 ? 1 : 0) +
                (std::isfinite(band.high_cm_s) ? "-" + fixed(band.high_cm_s, 0) : std::string("+")) +
                " cm/s, output / raw (ms)";
            // Goes by the frames of the band itself, since a run that moves need not have moved at
            // this speed.
            b.row(label, each([&](const truth_figures& f) {
                      const band_lag& g = f.bands[k];
                      return g.frames > 0 ? pair_text(g.lag_ms, g.raw_lag_ms, 1) : std::string("-");
                  }));
        }
    }
    b.text += "prediction against the truth one latency later\n";
    b.row("frames predicted", each([](const truth_figures& f) { return std::to_string(f.predicted_frames); }));
    const auto predicted = [&](const char* label, auto value) {
        b.row(label, each([&](const truth_figures& f) {
                  return f.predicted_frames > 0 ? value(f) : std::string("-");
              }));
    };
    predicted("error, output mean / p95 (px)", [](const truth_figures& f) {
        return pair_text(f.prediction_output.distance.mean, f.prediction_output.distance.p95, 2);
    });
    predicted("error, raw mean / p95 (px)", [](const truth_figures& f) {
        return pair_text(f.prediction_raw.distance.mean, f.prediction_raw.distance.p95, 2);
    });
    // The mean along the path keeps its sign, so errors ahead and behind cancel: +3 and -3 px
    // average to 0.
    predicted("along (signed) / across, output (px)", [](const truth_figures& f) {
        return pair_text(f.prediction_output.along_mean_px, f.prediction_output.across.mean, 2);
    });
    // Calls b.row directly instead of using `predicted`, because this figure depends on the lifts
    // counted, not on predicted frames. The count of the output side decides for both figures.
    b.row("overshoot at lift-off, output / raw (px)", each([](const truth_figures& f) {
              return f.lift_overshoot_output.count > 0
                         ? pair_text(f.lift_overshoot_output.mean, f.lift_overshoot_raw.mean, 2)
                         : std::string("-");
          }));
    b.text += "verdicts\n";
    for (size_t i = 0; i < figures.size(); ++i) {
        for (const std::string& line : truth_verdicts(figures[i], t)) {
            // With a single run the label would add nothing, so it is put in front only when there
            // are several.
            b.text += "  " + (figures.size() > 1 ? labels[i] + ": " : std::string()) + line + "\n";
        }
    }
    return b.text;
}

}  // namespace panel
