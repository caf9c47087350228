// The tuning report: a self-contained page with the jitter/lag trade-off of
// every record tried (a scatter, the front of records no other beats on
// both, the start and the best marked, the jitter target drawn), the
// figures of start and best, and per stroke the raw path with the outputs
// of start and best overlaid, in the plane and as x and y over time.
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
    // On truth, the curve's points: records, searched rest mm and added lag
    // ms, held-out rest mm and added lag ms.
    std::vector<std::array<double, 5>> curve;
    workbench::figure_settings settings;
};

std::string report_page(const report_input& input);

}  // namespace tune

#endif
