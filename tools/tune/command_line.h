// The command line of quillon-tune.
#ifndef QUILLON_TUNE_COMMAND_LINE_H
#define QUILLON_TUNE_COMMAND_LINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/reader.h"
#include "tune/objective.h"

namespace tune {

// About a minute on a laptop's four processors for three recordings of a
// few thousand events each.
constexpr long default_max_runs = 4000;
// About the same minute for the truth objective, whose suite of simulated
// strokes per recording takes some six times as long to score per record
// (the records measured are this over the number of recordings).
constexpr long default_truth_max_runs = 1500;

enum class progress_choice { automatic, always, never };

struct tune_options {
    std::vector<std::string> recordings;
    std::vector<std::string> holdout;
    std::string output_path;  // --output: the best record as a params file
    std::string report_path;  // --report FILE.html
    std::string params_path;  // --params: the starting record (default: the default record)
    double budget_s = 0;      // a cap on the search's time; 0: none
    // Records measured: a fixed number by default, so that a seed gives the
    // same search whatever the machine's speed.
    long max_runs = default_max_runs;
    objective goal;
    int32_t level = 0;                        // the prediction level of the search
    std::vector<int32_t> levels{0, 1, 2, 3};  // the levels reported for start and best
    uint64_t seed = 1;
    bool search_density = false;
    long patience = 10;               // new bests without a better held-out score before it stops
    std::string device;               // --device: the device of a recording of several
    std::vector<std::string> truths;  // --truth: a truth CSV per recording
    double latency_ms = 20;           // --latency: the device's, for the levels' error
    unsigned jobs = 0;                // processes at a time; 0: one per processor
    progress_choice progress = progress_choice::automatic;
    bool help = false;
    bool version = false;
};

// The lines of usage, and the whole of --help.
extern const char usage_synopsis[];
std::string help_text();

bool parse_command_line(int argc, const char* const argv[], tune_options& parsed,
                        cli::refusal& why);

}  // namespace tune

#endif
