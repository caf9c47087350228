#include "tune/evaluation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "workbench/frames.h"
#include "run_data/run_builder.h"
#include "replay_core/run_setup.h"

namespace tune {

int replay_recording(const std::string& path, const device_record& record, int32_t level,
                     workbench::run& out, const std::string& device_path,
                     const std::string& wanted_device) {
    const int input = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        std::fprintf(stderr, "quillon-tune: %s: cannot open: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    replay::run_plan plan;
    plan.device = replay::device_choice::params_file;
    for (int i = 0; i < record_fields; ++i) {
        plan.record[i] = record.field[i];
    }
    plan.level_given = true;
    plan.level = level;
    replay::run_options options;  // no properties, no tracing of the user's
    options.picked_device_path = device_path;
    options.input_device = wanted_device;
    workbench::run_builder builder(path, replay::plan_pixel_density(plan));
    const int status = replay::execute_run(plan, options, input, path.c_str(), nullptr, nullptr,
                                           &builder, nullptr);
    close(input);
    if (status == 0) {
        out = builder.finish();
    }
    return status;
}

workbench::run pool_runs(const std::vector<workbench::run>& runs, const std::string& label,
                         double pixel_density) {
    workbench::run pooled;
    pooled.label = label;
    pooled.pixel_density = pixel_density;
    pooled.has_prediction_output = !runs.empty();
    for (const workbench::run& r : runs) {
        pooled.strokes.insert(pooled.strokes.end(), r.strokes.begin(), r.strokes.end());
        pooled.events += r.events;
        pooled.position_events += r.position_events;
        pooled.changed_events += r.changed_events;
        pooled.has_prediction_output = pooled.has_prediction_output && r.has_prediction_output;
    }
    return pooled;
}

candidate_figures figures_of(const workbench::run& pooled,
                             const workbench::figure_settings& settings) {
    const std::vector<workbench::stroke_frames> strokes = workbench::frames_of(pooled);
    candidate_figures f;
    f.jitter = workbench::jitter(strokes, settings, pooled.pixel_density);
    f.lag = workbench::lag(strokes, settings, pooled.pixel_density);
    f.error = workbench::prediction_error(strokes, workbench::error_series::output, settings);
    return f;
}

}  // namespace tune
