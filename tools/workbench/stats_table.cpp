#include "workbench/stats_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace workbench {
namespace {

const char* const undefined = "-";

stats_row section_row(const std::string& label) {
    stats_row row;
    row.label = label;
    row.section = true;
    return row;
}

stats_row plain_row(const std::string& label) {
    stats_row row;
    row.label = label;
    return row;
}

std::string count(uint64_t n) { return std::to_string(n); }

std::string percent(uint64_t part, uint64_t whole) {
    if (whole == 0) {
        return undefined;
    }
    return fixed(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1) + " %";
}

std::string seconds(double ms) { return fixed(ms / 1000.0, 2) + " s"; }

std::string triple(const summary& s) {
    if (s.count == 0) {
        return undefined;
    }
    return fixed(s.mean, 2) + " / " + fixed(s.p95, 2) + " / " + fixed(s.max, 2);
}

std::string latency(const prediction_figures& p) {
    if (p.samples == 0) {
        return "off";
    }
    if (p.min_latency_ms == p.max_latency_ms) {
        return fixed(p.min_latency_ms, 1);
    }
    return fixed(p.min_latency_ms, 1) + " to " + fixed(p.max_latency_ms, 1);
}

std::string against(const prediction_figures& p) {
    if (p.steps == 0) {
        return undefined;
    }
    return percent(p.against, p.steps) + " (" + count(p.against) + " of " + count(p.steps) + ")";
}

using cell_of = std::function<std::string(const run_figures&)>;

void add_error_rows(stats_table& table, const std::vector<labelled_figures>& runs,
                    const std::string& name,
                    const std::function<const prediction_figures&(const run_figures&)>& which,
                    const std::function<bool(const run_figures&)>& present,
                    bool compare = true) {
    const auto add = [&](const std::string& label, const cell_of& cell, better_when given,
                         const std::function<bool(const prediction_figures&)>& has,
                         const std::function<double(const prediction_figures&)>& value) {
        stats_row row = plain_row(label);
        // The references (the output without prediction, the raw point) are
        // not the runs' own work: their rows are shown, not compared.
        row.better = compare ? given : better_when::not_compared;
        for (const labelled_figures& r : runs) {
            const bool shown = present(*r.figures);
            row.cells.push_back(shown ? cell(*r.figures) : undefined);
            const bool d = shown && has(which(*r.figures));
            row.defined.push_back(d);
            row.values.push_back(d ? value(which(*r.figures)) : 0);
        }
        table.rows.push_back(row);
    };
    table.rows.push_back(section_row(name));
    add(
        "distance (px): mean / p95 / max",
        [&](const run_figures& f) { return triple(which(f).distance); }, better_when::smaller,
        [](const prediction_figures& p) { return p.distance.count > 0; },
        [](const prediction_figures& p) { return p.distance.mean; });
    add(
        "along, signed (px): mean / p95 / max",
        [&](const run_figures& f) { return triple(which(f).along); }, better_when::smaller_size,
        [](const prediction_figures& p) { return p.along.count > 0; },
        [](const prediction_figures& p) { return p.along.mean; });
    add(
        "across (px): mean / p95 / max",
        [&](const run_figures& f) { return triple(which(f).across); }, better_when::smaller,
        [](const prediction_figures& p) { return p.across.count > 0; },
        [](const prediction_figures& p) { return p.across.mean; });
    add(
        "steps against the real one", [&](const run_figures& f) { return against(which(f)); },
        better_when::smaller, [](const prediction_figures& p) { return p.steps > 0; },
        [](const prediction_figures& p) {
            return 100.0 * static_cast<double>(p.against) / static_cast<double>(p.steps);
        });
}

// The differences from the first run and the better run of each compared row.
void mark_better(stats_table& table) {
    for (stats_row& row : table.rows) {
        if (row.better == better_when::not_compared || row.values.size() < 2) {
            continue;
        }
        const auto score = [&](size_t i) {
            return row.better == better_when::smaller_size ? std::fabs(row.values[i])
                                                           : row.values[i];
        };
        for (size_t i = 1; i < row.values.size(); ++i) {
            const bool both = row.defined[0] && row.defined[i];
            const double d = row.values[i] - row.values[0];
            row.differences.push_back(both ? (d > 0 ? "+" : "") + fixed(d, 2) : "");
        }
        // The best, when it is strictly better than every other defined value.
        int best = -1;
        bool tie = false;
        for (size_t i = 0; i < row.values.size(); ++i) {
            if (!row.defined[i]) {
                continue;
            }
            if (best < 0 || score(i) < score(static_cast<size_t>(best)) - 1e-9) {
                best = static_cast<int>(i);
                tie = false;
            } else if (std::fabs(score(i) - score(static_cast<size_t>(best))) <= 1e-9) {
                tie = true;
            }
        }
        size_t defined = 0;
        for (const bool d : row.defined) {
            defined += d ? 1 : 0;
        }
        row.best = tie || defined < 2 ? -1 : best;
    }
}

}  // namespace

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s(text);
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) {
        s.erase(0, 1);
    }
    return s;
}

stats_table make_stats_table(const std::vector<labelled_figures>& runs) {
    stats_table table;
    for (const labelled_figures& r : runs) {
        table.columns.push_back(r.label);
    }
    const auto section = [&](const std::string& name) {
        table.rows.push_back(section_row(name));
    };
    const auto add = [&](const std::string& label, const cell_of& cell) {
        stats_row row = plain_row(label);
        for (const labelled_figures& r : runs) {
            row.cells.push_back(cell(*r.figures));
        }
        table.rows.push_back(row);
    };

    // A row whose runs are compared: `value` gives the number compared,
    // `has` whether the run has it.
    using value_of = std::function<double(const run_figures&)>;
    using has_of = std::function<bool(const run_figures&)>;
    const auto compared = [&](better_when rule, const has_of& has, const value_of& value) {
        stats_row& row = table.rows.back();
        row.better = rule;
        for (const labelled_figures& r : runs) {
            const bool d = has(*r.figures);
            row.defined.push_back(d);
            row.values.push_back(d ? value(*r.figures) : 0);
        }
    };

    section("events");
    add("events", [](const run_figures& f) { return count(f.counts.events); });
    add("X/Y events", [](const run_figures& f) { return count(f.counts.position_events); });
    add("events changed", [](const run_figures& f) {
        return count(f.counts.changed_events) + " (" +
               percent(f.counts.changed_events, f.counts.events) + ")";
    });
    add("strokes", [](const run_figures& f) { return count(f.counts.strokes); });
    bool other_devices = false;
    for (const labelled_figures& r : runs) {
        other_devices = other_devices || r.figures->counts.other_device_events > 0;
    }
    bool recorded_density = false;
    for (const labelled_figures& r : runs) {
        recorded_density = recorded_density || r.figures->counts.recorded_density > 0;
    }
    if (recorded_density) {
        add("density, record / recording (px/cm)", [](const run_figures& f) {
            const count_figures& c = f.counts;
            if (c.recorded_density <= 0) {
                return std::string(undefined);
            }
            const double off = (c.pixel_density - c.recorded_density) / c.recorded_density;
            return fixed(c.pixel_density, 0) + " / " + fixed(c.recorded_density, 0) +
                   (std::fabs(off) > 0.10 ? " (" + fixed(100 * off, 0) + " %)" : "");
        });
    }
    if (other_devices) {
        add("events of other devices", [](const run_figures& f) {
            return count(f.counts.other_device_events) + " (passed unchanged)";
        });
    }

    section("engagement");
    add("strokes filtered", [](const run_figures& f) {
        return count(f.engagement.filtered) + " of " + count(f.engagement.strokes);
    });
    add("strokes predicted", [](const run_figures& f) {
        return count(f.engagement.predicted) + " of " + count(f.engagement.strokes);
    });
    // A line per cause that any run has, with its count of strokes.
    std::map<idle_cause, bool> alone;
    std::map<idle_cause, bool> short_of;
    bool any_off = false;
    bool any_mixed = false;
    for (const labelled_figures& r : runs) {
        for (const auto& entry : r.figures->engagement.left_alone) {
            alone[entry.first] = true;
        }
        for (const auto& entry : r.figures->engagement.cut_short) {
            short_of[entry.first] = true;
        }
        any_off = any_off || r.figures->engagement.prediction_off > 0;
        any_mixed = any_mixed || r.figures->engagement.mixed_contacts > 0;
    }
    const auto cause_count = [](const std::map<idle_cause, size_t>& m, idle_cause c) {
        const auto found = m.find(c);
        return count(found == m.end() ? 0 : found->second);
    };
    for (const auto& entry : alone) {
        const idle_cause c = entry.first;
        add("not filtered: " + idle_cause_label(c), [&](const run_figures& f) {
            return cause_count(f.engagement.left_alone, c);
        });
    }
    for (const auto& entry : short_of) {
        const idle_cause c = entry.first;
        add("filtered in part: " + idle_cause_label(c), [&](const run_figures& f) {
            return cause_count(f.engagement.cut_short, c);
        });
    }
    if (any_off) {
        add("filtered, prediction off",
            [](const run_figures& f) { return count(f.engagement.prediction_off); });
    }
    if (any_mixed) {
        add("warning: contacts mixed (SYN_MT_REPORT)",
            [](const run_figures& f) { return count(f.engagement.mixed_contacts); });
    }
    const size_t figures_from = table.rows.size();

    section("jitter, finger still");
    add("still stretches", [](const run_figures& f) {
        return count(f.jitter.stretches) + ", " + seconds(f.jitter.duration_ms);
    });
    add("output RMS spread (px)", [](const run_figures& f) {
        return f.jitter.frames ? fixed(f.jitter.output_rms_px, 2) : undefined;
    });
    compared(
        better_when::smaller, [](const run_figures& f) { return f.jitter.frames > 0; },
        [](const run_figures& f) { return f.jitter.output_rms_px; });
    add("raw RMS spread (px)", [](const run_figures& f) {
        return f.jitter.frames ? fixed(f.jitter.raw_rms_px, 2) : undefined;
    });
    add("output / raw", [](const run_figures& f) {
        return f.jitter.ratio_defined ? fixed(f.jitter.ratio, 2) : undefined;
    });
    compared(
        better_when::smaller, [](const run_figures& f) { return f.jitter.ratio_defined; },
        [](const run_figures& f) { return f.jitter.ratio; });

    section("lag, steady movement");
    add("steady stretches", [](const run_figures& f) {
        return count(f.lag.stretches) + ", " + seconds(f.lag.duration_ms);
    });
    add("best-aligning shift (ms)",
        [](const run_figures& f) { return f.lag.frames ? fixed(f.lag.shift_ms, 1) : undefined; });
    const has_of lag_measured = [](const run_figures& f) { return f.lag.frames > 0; };
    compared(better_when::smaller_size, lag_measured,
             [](const run_figures& f) { return f.lag.shift_ms; });
    add("trailing distance (px)", [](const run_figures& f) {
        return f.lag.frames ? fixed(f.lag.trailing_px, 2) : undefined;
    });
    compared(better_when::smaller_size, lag_measured,
             [](const run_figures& f) { return f.lag.trailing_px; });

    section("lift-off");
    add("strokes measured", [](const run_figures& f) { return count(f.overshoot.strokes); });
    add("overshoot (px): mean / p95 / max",
        [](const run_figures& f) { return triple(f.overshoot.distance); });
    compared(
        better_when::smaller, [](const run_figures& f) { return f.overshoot.strokes > 0; },
        [](const run_figures& f) { return f.overshoot.distance.mean; });

    section("prediction");
    add("latency (ms)", [](const run_figures& f) { return latency(f.error_output); });
    add("samples", [](const run_figures& f) {
        return f.prediction_on ? count(f.error_output.samples) : undefined;
    });
    add("jitter (px): mean / p95 / max", [](const run_figures& f) {
        return f.prediction_on ? triple(f.prediction_jitter) : undefined;
    });
    compared(
        better_when::smaller,
        [](const run_figures& f) { return f.prediction_on && f.prediction_jitter.count > 0; },
        [](const run_figures& f) { return f.prediction_jitter.mean; });
    const auto on = [](const run_figures& f) { return f.prediction_on; };
    add_error_rows(
        table, runs, "error of the output",
        [](const run_figures& f) -> const prediction_figures& { return f.error_output; }, on);
    bool any_stage = false;
    bool any_without = false;
    for (const labelled_figures& r : runs) {
        any_stage = any_stage || (r.figures->prediction_on && r.figures->has_prediction_stage);
        any_without =
            any_without || (r.figures->prediction_on && r.figures->has_without_prediction);
    }
    if (any_stage) {
        add_error_rows(
            table, runs, "error of the prediction stage, before the filter",
            [](const run_figures& f) -> const prediction_figures& {
                return f.error_prediction_stage;
            },
            [](const run_figures& f) { return f.prediction_on && f.has_prediction_stage; });
    }
    if (any_without) {
        add_error_rows(
            table, runs, "error without prediction (output with the prediction off)",
            [](const run_figures& f) -> const prediction_figures& {
                return f.error_without_prediction;
            },
            [](const run_figures& f) { return f.prediction_on && f.has_without_prediction; },
            false);
    }
    add_error_rows(
        table, runs, "error without prediction nor filter (raw)",
        [](const run_figures& f) -> const prediction_figures& { return f.error_raw; }, on, false);

    mark_better(table);

    // A run the library followed on no stroke has no figure of its own:
    // say why instead of a bare "-" or "off".
    for (size_t c = 0; c < runs.size(); ++c) {
        const engagement_figures& e = runs[c].figures->engagement;
        if (e.strokes == 0 || e.filtered > 0) {
            continue;
        }
        const std::string why = "- (" + left_alone_reason(e) + ")";
        for (size_t i = figures_from; i < table.rows.size(); ++i) {
            stats_row& row = table.rows[i];
            if (!row.section && c < row.cells.size() &&
                (row.cells[c] == undefined || row.cells[c] == "off")) {
                row.cells[c] = why;
            }
        }
    }
    return table;
}

std::string format_stats_text(const stats_table& table) {
    size_t label_width = 0;
    for (const stats_row& row : table.rows) {
        if (!row.section) {
            label_width = std::max(label_width, row.label.size() + 2);
        }
    }
    std::vector<size_t> widths;
    for (size_t c = 0; c < table.columns.size(); ++c) {
        size_t w = table.columns[c].size();
        for (const stats_row& row : table.rows) {
            if (c < row.cells.size()) {
                w = std::max(w, row.cells[c].size());
            }
        }
        widths.push_back(w);
    }
    const auto line = [&](const std::string& label, const std::vector<std::string>& cells) {
        std::string out = label;
        out.append(label_width - std::min(label_width, label.size()), ' ');
        for (size_t c = 0; c < cells.size(); ++c) {
            out += "  ";
            out.append(widths[c] - std::min(widths[c], cells[c].size()), ' ');
            out += cells[c];
        }
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        return out + "\n";
    };
    std::string out = line("", table.columns);
    bool first = true;
    for (const stats_row& row : table.rows) {
        if (row.section) {
            out += first ? "" : "\n";
            out += row.label + "\n";
            first = false;
        } else {
            out += line("  " + row.label, row.cells);
        }
    }
    return out;
}

}  // namespace workbench
