// Every run scored against the finger one common latency later: the
// device's real latency, the same for every run, level and reference
// filter, so that a shorter prediction latency does not look better only
// because its own target is nearer. Each error stands beside the output
// without prediction and the raw input at that latency.
#ifndef QUILLON_WORKBENCH_COMMON_LATENCY_H
#define QUILLON_WORKBENCH_COMMON_LATENCY_H

#include <string>
#include <vector>

#include "workbench/figures.h"
#include "run_data/model.h"

namespace workbench {

struct latency_error {
    summary distance;        // ||value(t) - raw(t + L)||, px
    double along_mean = 0;   // signed, positive ahead; over frames that have a direction
    double across_mean = 0;  // size of the part across the movement
    size_t directed = 0;     // frames with a direction (the finger moved 1 px or more in L)
};

struct common_latency_figures {
    double latency_ms = 0;
    std::string chosen_by;  // why this latency: "from --latency", ...
    size_t frames = 0;      // engaged frames whose t + L lies within their stroke
    latency_error output;
    bool predicted = false;    // some frame had the prediction on
    bool has_without = false;  // the run had a run without prediction
    latency_error without;     // that run's output at the same frames
    latency_error raw;         // the raw input: nothing done at all
};

// `without`, when given, is the run of the same recording with the
// prediction off, read stroke for stroke beside `strokes`. False when a
// stroke does not read.
bool common_latency(stroke_reader& strokes, stroke_reader* without, double latency_ms,
                    const figure_settings& settings, common_latency_figures& out);

// The figures as a JSON object.
std::string common_latency_json(const common_latency_figures& f);

// The --stats section: a column per run, the smallest output error marked
// with a check mark (none on a tie or a single run).
std::string common_latency_table(const std::vector<std::string>& labels,
                                 const std::vector<common_latency_figures>& figures);

// The report's section: the same table in HTML.
std::string common_latency_html(const std::vector<std::string>& labels,
                                const std::vector<common_latency_figures>& figures);

// The index of the run whose output error (mean distance) is the smallest,
// or -1 on a tie, a single run or no frames.
int best_at_common_latency(const std::vector<common_latency_figures>& figures);

}  // namespace workbench

#endif
