// One run of a recording through the library in this process: the host's
// touch driver and properties set up as a run asks, the command line's
// calls before the first event, then the replay.
#ifndef QUILLON_REPLAY_RUN_SETUP_H
#define QUILLON_REPLAY_RUN_SETUP_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "forms/params_file.h"
#include "replay_core/progress.h"
#include "replay_core/run_options.h"

namespace workbench {
class run_builder;
}

namespace replay {

struct run_plan {
    std::string label;        // in the figures and the report
    std::string params_path;  // the params file of the device record, when one was given
    device_choice device = device_choice::default_record;
    int32_t record[record_fields] = {};  // for device_choice::params_file
    bool level_given = false;            // setZephyrLevel(level) before the first event
    int32_t level = 0;
    bool prediction_off = false;  // a run without prediction: every level chosen is 0
    // A capture replayed as a recording takes the platform and the level its
    // start-up shows, unless the run sets a level or the prediction is off.
    bool platform_from_capture = false;
};

// Panel pixels per centimetre of the run's device record (146 without one).
double plan_pixel_density(const run_plan& plan);

// Replays `input` once. `output` and `user_log` may be null (nothing is
// written); `builder` and `progress` may be null. The library state is the
// process's: a second run needs a fresh process. Returns the exit status.
int execute_run(const run_plan& plan, const run_options& options, int input, const char* input_name,
                std::FILE* output, std::FILE* user_log, workbench::run_builder* builder,
                progress_meter* progress);

}  // namespace replay

#endif
