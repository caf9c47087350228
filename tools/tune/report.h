// The tuning report: a self-contained page with the jitter/lag trade-off of
// every record tried (a scatter, the front of records no other beats on
// both, the start and the chosen record marked, the jitter target drawn),
// the held-out curve (each figure at every new best of the search, on the
// recordings searched and on those held out, the chosen point marked), the
// figures of start and best, and per stroke the raw path with the outputs
// of start and best overlaid, in the plane and as x and y over time. Where
// there is nothing to draw the page says why.
#ifndef QUILLON_TUNE_REPORT_H
#define QUILLON_TUNE_REPORT_H

#include <array>
#include <string>
#include <vector>

#include "run_data/model.h"
#include "tune/search.h"
#include "workbench/settings.h"
#include "workbench/stats_table.h"

namespace tune {

// One line of the held-out curve: a figure at each point of the curve.
struct curve_line {
    std::string label;           // e.g. "held-out jitter"
    std::string unit;            // its axis; the lines of one unit share a chart
    bool held_out = false;       // measured on the held-out recordings (else the searched)
    std::vector<double> values;  // one per point; NaN where not measured
};

// The search's new bests, each measured on what the search did not see.
struct held_out_curve {
    std::vector<double> records;  // per point, the records measured when it was found
    std::vector<curve_line> lines;
    long chosen = -1;  // the point chosen
};

struct report_input {
    std::string title;
    std::string subtitle;   // how the search ran
    std::string objective;  // describe() of the objective
    bool has_target = false;
    double jitter_target = 0;
    const search_outcome* outcome = nullptr;
    size_t start = 0;  // index of the starting record in outcome->trials
    // Pooled runs of start and best at the search's level, over the searched
    // recordings, and the recording each stroke came from.
    const workbench::run* start_run = nullptr;
    const workbench::run* best_run = nullptr;
    std::vector<std::string> stroke_sources;
    workbench::stats_table figures;  // start against best
    std::string level_text;          // the level-by-level table, as printed
    std::string front_text;          // the front's records, as printed
    std::string curve_text;          // the held-out curve, as printed; empty without one
    held_out_curve curve;            // no points without one
    long searched_best = -1;         // the search's own best, a trial, when the curve chose another
    workbench::figure_settings settings;
};

std::string report_page(const report_input& input);

}  // namespace tune

#endif
