// Runs of recordings through the library, each in a child process of its
// own (the library's state and its start-up are once per process), up to a
// number of them at a time. Each child replays one recording with one
// record and level and hands its run back through a temporary file.
#ifndef QUILLON_TUNE_POOL_H
#define QUILLON_TUNE_POOL_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tune/evaluation.h"
#include "run_data/model.h"
#include "panel/panel_model.h"
#include "tune/record.h"
#include "workbench/truth.h"

namespace tune {

// The true path of a recording's strokes, and its panel's density (px/cm).
struct truth_panel {
    std::vector<panel::truth_stroke> truth;
    double density = 146;
};

struct run_request {
    device_record record;
    int32_t level = 0;
    size_t recording = 0;  // index into the pool's recordings
};

struct run_result {
    bool done = false;  // false: not started before the deadline
    workbench::run run;
};

class run_pool {
public:
    run_pool(std::vector<std::string> recordings, unsigned processes);

    // Runs every request; results in the order of the requests. No run is
    // started once the monotonic clock passes `deadline_ns` (0: no deadline);
    // runs in flight are waited for. `on_done` is called after each run ends.
    // False with a message when a run failed (a recording that cannot be
    // read, a child that died): the message of the first failure, with the
    // child's own message when it wrote one.
    bool run_all(const std::vector<run_request>& requests, std::vector<run_result>& results,
                 int64_t deadline_ns, std::string& error,
                 const std::function<void()>& on_done = {});

    // Every request's run handed over a stroke at a time to a temporary
    // file of its own, each left open in `files` (the requests' order; the
    // caller closes them), to be read with workbench::run_reader: no run is
    // held whole in this process.
    bool hand_over_all(const std::vector<run_request>& requests, std::vector<std::FILE*>& files,
                       std::string& error);

    // The figures of each record at `level`, pooled over the recordings
    // (figures_of of pool_runs, the panel's `pixel_density`). Each record
    // is measured in a child of its own, which replays the recordings one
    // after the other, each in a child of its own, and hands back only the
    // figures. A record not started before the deadline has none.
    bool measure_all(const std::vector<device_record>& records, int32_t level, double pixel_density,
                     std::vector<std::optional<candidate_figures>>& figures, int64_t deadline_ns,
                     std::string& error, const std::function<void()>& on_done = {});

    // The device of each recording whose events reach the library (empty:
    // every event; check_recordings of inputs.h), and the --device asked.
    void use_devices(std::vector<std::string> device_paths, std::string wanted);

    // Recordings with a true path, one per recording: measure_all then
    // gives each record's figures against it (candidate_figures::truth)
    // instead of the recording's own, and with `common_latency_ms` above 0
    // the prediction's error at that latency (truth_summary's prediction).
    void use_truth(std::vector<truth_panel> panels, double common_latency_ms = 0);

    // A panel model fitted to each recording's raw strokes (the strokes
    // that begin within its first fit_frames_limit frames, so that a long
    // recording costs no more memory than that and its longest stroke; the replay's
    // device choice; the density the recording gives, else 146 px/cm),
    // each in a child of its own. False with a message, e.g. a recording
    // with no stroke of a finger.
    bool fit_panels(std::vector<panel::panel_model>& models, std::string& error);

    const std::vector<std::string>& recordings() const { return recordings_; }
    unsigned processes() const { return processes_; }

private:
    std::vector<std::string> recordings_;
    std::vector<std::string> device_paths_;  // empty, or one per recording
    std::string wanted_device_;
    std::vector<truth_panel> truth_;
    double common_latency_ms_ = 0;
    unsigned processes_;
};

// The frames of a recording a panel is fitted to, at most (and the rest of
// the stroke that reaches it): some 17 minutes of reports at 100 Hz.
extern const size_t fit_frames_limit;

// The monotonic clock, in nanoseconds.
int64_t now_ns();

// The processors online, at least 1.
unsigned processors_online();

}  // namespace tune

#endif
