/*
 * Scores each run against the true path in one pass, keeping figures and JSON per run, and only
 * then builds the table and HTML that compare all runs. The thresholds stay at their defaults
 * throughout. The export's cells are not computed here: a callback is stored that looks up the
 * true position when the export calls it.
 */
#include "workbench/truth_runs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "workbench/frames.h"

namespace workbench {

bool truth_for_runs(const std::vector<panel::truth_stroke>& truth, const std::string& truth_name,
                    const std::vector<std::string>& labels,
                    const std::vector<workbench::stroke_reader*>& readers, double density,
                    double common_latency_ms, truth_outputs& out) {
    out.figures.resize(readers.size());
    for (size_t i = 0; i < readers.size(); ++i) {
        // On a failure here, `out` keeps what the earlier runs filled in, but no table, HTML or
        // columns.
        if (!panel::truth_figures_of(*readers[i], density, truth, out.figures[i], {},
                                     common_latency_ms)) {
            return false;
        }
        out.json.push_back(panel::truth_json(out.figures[i]));
    }
    out.table = panel::truth_table(labels, out.figures, truth_name);
    out.html = panel::truth_html(labels, out.figures, truth_name);
    // The export's columns, made a stroke at a time as the export reads it.
    const std::vector<panel::truth_stroke>* strokes = &truth;
    out.columns.header = ",truth_x,truth_y";
    out.columns.cells = [strokes](const workbench::stroke& s,
                                  const workbench::stroke_frames& frames,
                                  std::vector<std::string>& cells) {
        const int64_t t0_us = s.samples.empty() ? 0 : s.samples.front().time_us;
        for (const workbench::frame_point& f : frames) {
            // Rounds to whole microseconds before adding the stroke's start: 8.3334 ms after
            // 2000000 us gives 2008.333 ms.
            const double t_ms = static_cast<double>(t0_us + std::llround(f.t_ms * 1000)) / 1000;
            const panel::truth_stroke* at = panel::truth_stroke_at(*strokes, t_ms);
            if (at == nullptr) {
                // Two empty cells, so the row still matches the two-column header.
                cells.emplace_back(",,");
                continue;
            }
            const workbench::vec p = panel::truth_at(*at, t_ms);
            char text[64];
            std::snprintf(text, sizeof text, ",%.3f,%.3f", p.x, p.y);
            cells.emplace_back(text);
        }
    };
    return true;
}

}  // namespace workbench
