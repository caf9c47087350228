// What the workbench's runs of a recording are asked for: the figures, the
// report, the export, the reference filters, a comparison of device records
// or prediction levels, on top of what each run takes.
#ifndef QUILLON_WORKBENCH_WORKBENCH_OPTIONS_H
#define QUILLON_WORKBENCH_WORKBENCH_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "replay_core/progress.h"
#include "replay_core/run_options.h"

namespace workbench {

enum class compare_choice {
    none,
    params,  // --compare PARAMS_A PARAMS_B...: device records
    levels,  // --compare-levels N M...: prediction levels
};

enum class progress_choice { automatic, always, never };

// The progress line's mode for the choice.
replay::progress_mode progress_mode_of(progress_choice choice);

using replay::default_copy_limit;

struct workbench_options : replay::run_options {
    bool stats = false;                   // --stats: the figures on standard error after the replay
    std::string report_path;              // --report FILE.html
    std::string export_path;              // --export FILE.csv: every frame of every run
    std::string stats_json_path;          // --stats-json FILE: every figure of every run
    std::vector<std::string> references;  // --reference FILTER[:PARAMS], in command-line order
    compare_choice compare = compare_choice::none;
    std::vector<std::string> compare_params;  // two or more
    std::vector<int32_t> compare_levels;      // two or more
    progress_choice progress = progress_choice::automatic;
    std::string truth_path;         // --truth FILE: figures against the true path
    double common_latency_ms = 0;   // --latency MS: every run scored at one common latency
    std::string panel_path;         // --panel MODEL: the still threshold follows its noise
    double density_px_per_cm = 0;   // --density: the figures' density without a recorded one
    double still_threshold_cm = 0;  // --still-threshold CM: a fixed still range
};

}  // namespace workbench

#endif
