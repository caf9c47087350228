// One candidate record measured: each recording replayed through the
// library with the record and a prediction level (in a child process, see
// pool.h), the runs pooled into one, and the workbench's figures of the
// pooled run, the search's view of them.
#ifndef QUILLON_TUNE_EVALUATION_H
#define QUILLON_TUNE_EVALUATION_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "workbench/figures.h"
#include "run_data/model.h"
#include "tune/record.h"
#include "tune/truth_score.h"
#include "workbench/settings.h"

namespace tune {

// Replays the recording at `path` once, in this process, with `record`
// behind the touch driver and setZephyrLevel(level) before the first event,
// and hands back the workbench's run. The library's start-up runs once per
// process: call it in a fresh process. Returns the exit status (1 after a
// message on standard error about a line that cannot be read).
// `device_path`: in a getevent recording of several devices, the one whose
// events reach the library (empty: every event); `wanted_device`: the
// --device asked, for the forms read whole, which pick their own.
int replay_recording(const std::string& path, const device_record& record, int32_t level,
                     workbench::run& out, const std::string& device_path = "",
                     const std::string& wanted_device = "");

// The same replay, handing the run over to `data` a stroke at a time as
// the workbench's run_writer writes it (run_codec.h): only the open stroke
// is held in this process.
int replay_recording_to(const std::string& path, const device_record& record, int32_t level,
                        std::FILE* data, const std::string& device_path = "",
                        const std::string& wanted_device = "");

// The runs of one record, one per recording, as one run: their strokes one
// after the other, their counts added. Every figure of the workbench is a
// pooled one, so the figures of this run are those of all recordings taken
// together. `pixel_density` is the panel's: the figures of every candidate
// are measured on the same still and steady stretches, whatever density the
// candidate gives the library.
workbench::run pool_runs(const std::vector<workbench::run>& runs, const std::string& label,
                         double pixel_density);

struct candidate_figures {
    workbench::jitter_figures jitter;
    workbench::lag_figures lag;
    workbench::prediction_figures error;  // of the output; empty with the prediction off
    truth_summary truth;  // against the true path; measured only on simulated strokes
};

candidate_figures figures_of(const workbench::run& pooled,
                             const workbench::figure_settings& settings = {});

// The same figures of the runs read a stroke at a time, the strokes of
// each run one after the other as pool_runs lays them out, so that no more
// than one stroke is held (the prediction error's values are pooled in
// blocks spilled to a file). False when a run does not read back or the
// pooled values cannot be kept.
bool streamed_figures_of(const std::vector<workbench::stroke_reader*>& runs, double pixel_density,
                         candidate_figures& out, const workbench::figure_settings& settings = {});

}  // namespace tune

#endif
