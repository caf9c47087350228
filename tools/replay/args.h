// The command line of quillon-replay.
#ifndef QUILLON_REPLAY_ARGS_H
#define QUILLON_REPLAY_ARGS_H

#include <cstdint>
#include <string>

#include "cli/reader.h"
#include "workbench/workbench_options.h"

namespace replay {

using workbench::compare_choice;
using workbench::default_copy_limit;
using workbench::progress_choice;

// The whole command line: what the runs and the workbench take, and what
// only the command itself reads.
struct options : workbench::workbench_options {
    std::string input_path;  // empty or "-": standard input
    bool help = false;
    bool version = false;        // --version
    std::string check_log_path;  // --check-log CAPTURE

    // Panel models (tools/panel/): commands of their own.
    std::string fit_panel_path;      // --fit-panel REC: the fitted model as JSON on standard output
    std::string density;             // --density PX_PER_CM: when the recording gives no resolution
    std::string simulate_path;       // --simulate MODEL: a synthetic recording on standard output
    std::string seed = "1";          // --seed N
    std::string truth_out_path;      // --truth-out FILE: the simulated strokes' true path
    std::string human_strokes_path;  // --human-strokes FILE: human paths to simulate too
};

// The lines of usage, and the whole of --help.
extern const char usage_synopsis[];
std::string help_text();

bool parse_args(int argc, const char* const argv[], options& parsed, cli::refusal& why);

}  // namespace replay

#endif
