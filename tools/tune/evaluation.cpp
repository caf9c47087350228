/*
 * Replays a recording with a candidate record and turns the strokes into the three figures a
 * candidate is judged by: jitter, lag and prediction error. There are two routes. In memory, a
 * replay yields a whole run, several runs are pooled, and the figures are taken from the pool.
 * Streamed, a replay writes its strokes to a file as it goes, and the figures are computed from
 * stroke readers that are run through as often as the lag search asks.
 */
#include "tune/evaluation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "files/temporary_file.h"
#include "workbench/figure_accumulators.h"
#include "workbench/frames.h"
#include "run_data/run_builder.h"
#include "replay_core/run_setup.h"

namespace tune {

namespace {

// Replays `path` into `builder`; the exit status.
int replay_into(const std::string& path, const device_record& record, int32_t level,
                workbench::run_builder& builder, const std::string& device_path,
                const std::string& wanted_device) {
    const int input = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        std::fprintf(stderr, "quillon-tune: %s: cannot open: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    replay::run_plan plan;
    plan.device = replay::device_choice::params_file;
    // The record goes into the plan field by field; no params file is opened here.
    for (int i = 0; i < record_fields; ++i) {
        plan.record[i] = record.field[i];
    }
    plan.level_given = true;
    plan.level = level;
    replay::run_options options;  // no properties, no tracing of the user's
    options.picked_device_path = device_path;
    options.input_device = wanted_device;
    const int status = replay::execute_run(plan, options, input, path.c_str(), nullptr, nullptr,
                                           &builder, nullptr);
    // The descriptor belongs to this function, so it is closed whatever the status of the replay.
    close(input);
    return status;
}

// The builder wants the density before the replay starts, so it is worked out from a plan of its
// own in which only field 1 of the record is filled in.
double record_density(const device_record& record) {
    replay::run_plan plan;
    plan.device = replay::device_choice::params_file;
    plan.record[1] = record.field[1];
    return replay::plan_pixel_density(plan);
}

}  // namespace

// `out` is assigned only when the status is 0; after a failure it still holds what the caller had
// in it.
int replay_recording(const std::string& path, const device_record& record, int32_t level,
                     workbench::run& out, const std::string& device_path,
                     const std::string& wanted_device) {
    workbench::run_builder builder(path, record_density(record));
    const int status = replay_into(path, record, level, builder, device_path, wanted_device);
    if (status == 0) {
        out = builder.finish();
    }
    return status;
}

// The builder is given the writer, so the writer has to begin, and its header position be known,
// before the replay. After a failed replay the run is not finished, and the data in the file is
// incomplete.
int replay_recording_to(const std::string& path, const device_record& record, int32_t level,
                        std::FILE* data, const std::string& device_path,
                        const std::string& wanted_device) {
    workbench::run_writer writer;
    const bool begun = writer.begin(data);
    workbench::run_builder builder(path, record_density(record), &writer);
    const int status = replay_into(path, record, level, builder, device_path, wanted_device);
    if (status != 0) {
        return status;
    }
    // The run returned is dropped, as its content goes through the writer. Whether that worked is
    // asked only after this call, which completes the file.
    builder.finish();
    if (!begun || !builder.handed_over()) {
        std::fprintf(stderr, "quillon-tune: cannot hand the run over in %s: %s\n",
                     replay::temporary_folder().c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

workbench::run pool_runs(const std::vector<workbench::run>& runs, const std::string& label,
                         double pixel_density) {
    workbench::run pooled;
    pooled.label = label;
    pooled.pixel_density = pixel_density;
    // Starts true and is then and-ed with each run, so one run without prediction output clears it
    // for the pool. With no runs it is false.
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

// The frames are built once and shared by the three figures.
candidate_figures figures_of(const workbench::run& pooled,
                             const workbench::figure_settings& settings) {
    const std::vector<workbench::stroke_frames> strokes = workbench::frames_of(pooled);
    candidate_figures f;
    f.jitter = workbench::jitter(strokes, settings, pooled.pixel_density);
    f.lag = workbench::lag(strokes, settings, pooled.pixel_density);
    f.error = workbench::prediction_error(strokes, workbench::error_series::output, settings);
    return f;
}

// Gives the same three figures while holding one stroke at a time. False means that a reader could
// not restart or deliver a stroke, or that the error had no result.
bool streamed_figures_of(const std::vector<workbench::stroke_reader*>& runs, double pixel_density,
                         candidate_figures& out, const workbench::figure_settings& settings) {
    workbench::jitter_accumulator jitter(settings, pixel_density);
    workbench::lag_search lag(settings, pixel_density);
    workbench::prediction_accumulator error(workbench::error_series::output, settings);
    workbench::stroke s;
    // One pass over every stroke of every run, in order.
    const auto pass = [&](const std::function<void(const workbench::stroke_frames&)>& each) {
        for (workbench::stroke_reader* r : runs) {
            // Each pass leaves the readers at their end, so they go back to the first stroke
            // before the next one.
            if (!r->restart()) return false;
            for (uint64_t i = 0; i < r->strokes(); ++i) {
                if (!r->next(s)) return false;
                each(workbench::frames_of(s));
            }
        }
        return true;
    };
    const bool first = pass([&](const workbench::stroke_frames& frames) {
        jitter.add(frames);
        lag.add(frames);
        error.add(frames);
    });
    if (!first) return false;
    // While end_pass() asks for another pass, only the lag is fed again; a second add() to the
    // other two would count each stroke twice.
    while (lag.end_pass()) {
        if (!pass([&](const workbench::stroke_frames& frames) { lag.add(frames); })) {
            return false;
        }
    }
    // Reset only now, so a pass that fails leaves `out` as it was. If the error's result fails
    // below, jitter and lag are already filled in.
    out = candidate_figures{};
    out.jitter = jitter.result();
    out.lag = lag.result();
    return error.result(out.error);
}

}  // namespace tune
