// --truth in the workbench: every run's figures against the true path, as
// the --stats section, the "truth" objects of --stats-json and the truth
// columns of --export.
#ifndef QUILLON_WORKBENCH_TRUTH_RUNS_H
#define QUILLON_WORKBENCH_TRUTH_RUNS_H

#include <string>
#include <vector>

#include "workbench/export.h"
#include "run_data/model.h"
#include "workbench/truth.h"

namespace workbench {

struct truth_outputs {
    std::vector<panel::truth_figures> figures;  // per run
    std::vector<std::string> json;              // per run
    std::string table;                          // the --stats section
    std::string html;                           // the report's section
    workbench::frame_columns columns;           // the export's, made a stroke at a time
};

// `density`: the panel's px/cm for the millimetres. The export's columns
// keep a reference to `truth`. False when a run does not read.
bool truth_for_runs(const std::vector<panel::truth_stroke>& truth, const std::string& truth_name,
                    const std::vector<std::string>& labels,
                    const std::vector<workbench::stroke_reader*>& readers, double density,
                    double common_latency_ms, truth_outputs& out);

}  // namespace workbench

#endif
