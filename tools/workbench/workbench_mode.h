// The workbench: --stats, --report and --compare. Each run of the recording
// goes through the library in a fresh process of its own (the library's
// state is process-wide), which hands the run back to this one: the first
// run writes the event output and the user's messages; a comparison adds a
// second run; a run with the prediction on gets one more without it, for
// the "without prediction" figure. Then the figures and the page.
#ifndef QUILLON_WORKBENCH_WORKBENCH_MODE_H
#define QUILLON_WORKBENCH_WORKBENCH_MODE_H

#include <cstdio>
#include <vector>

#include "replay_core/run_setup.h"
#include "workbench/workbench_options.h"

namespace workbench {

// `plans`: one run, or two for a comparison. `input` is a regular file
// (standard input is first copied into one), replayed from offset `start`.
// `report` is open for writing when a report was asked. Returns the exit
// status.
// Makes the labels of a comparison's runs differ: the params files' whole
// paths where their names agree, then letters.
void distinct_labels(std::vector<replay::run_plan>& plans);

int run_workbench(const workbench_options& options, const std::vector<replay::run_plan>& plans,
                  int input, long long start, const char* input_name, std::FILE* user_log,
                  std::FILE* report);

}  // namespace workbench

#endif
