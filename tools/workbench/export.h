// The workbench's data for a notebook: every frame of every run as CSV
// (--export), and every figure of every run with the settings behind it as
// JSON (--stats-json). docs/workbench.md lists the columns and fields.
#ifndef QUILLON_WORKBENCH_EXPORT_H
#define QUILLON_WORKBENCH_EXPORT_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "workbench/figures.h"
#include "workbench/frames.h"
#include "run_data/model.h"

namespace workbench {

struct exported_run {
    const run* data;
    std::string settings;  // what stands behind the run
    const run_figures* figures;
};

// One header line, then one row per frame of each run in turn:
// run,stroke,frame,time_ms,raw_x,raw_y,output_x,output_y,predicted_x,
// predicted_y,target_x,target_y,latency_ms,filtered,predicting
// written to `out` a stroke at a time, each run's strokes read from its
// reader: memory goes with the longest stroke, not with the runs.
struct exported_strokes {
    std::string label;
    stroke_reader* strokes;
};
// More columns after the others: `header` names them (from its comma), and
// `cells` gives the text of each frame of a stroke for them (each from its
// comma), one stroke at a time as it is read.
struct frame_columns {
    std::string header;
    std::function<void(const stroke& s, const stroke_frames& frames,
                       std::vector<std::string>& cells)>
        cells;
};
enum class export_status { ok, read_failed, write_failed };
export_status write_frames_csv(std::FILE* out, const std::vector<exported_strokes>& runs,
                               const frame_columns* extra = nullptr);

// {"recording": ..., "runs": [{"label", "settings", "pixel_density",
// "figures": {...}}]}
// More members of each run: a name, and per run a JSON object ("truth").
struct run_members {
    std::string name;
    std::vector<std::string> values;
};
std::string stats_json(const std::string& recording, const std::vector<exported_run>& runs,
                       const std::vector<run_members>& more = {});

}  // namespace workbench

#endif
