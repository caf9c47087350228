// The self-contained report page: per stroke, the raw path, the library's
// output, (when reported) the prediction's output and (when known) the
// true path, in the plane and as x and y over time; the figures table
// below. Two runs stand side by side.
#ifndef QUILLON_WORKBENCH_REPORT_PAGE_H
#define QUILLON_WORKBENCH_REPORT_PAGE_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "workbench/frames.h"
#include "run_data/model.h"
#include "workbench/settings.h"
#include "workbench/stats_table.h"
#include "workbench/truth.h"

namespace workbench {

struct report_input {
    std::string title;                      // the recording, typically
    std::string subtitle;                   // how it was replayed
    std::vector<std::string> warnings;      // shown above the charts
    std::vector<const run*> runs;           // one, or those of a comparison
    std::vector<std::string> run_settings;  // per run: what stands behind it, for the legend
    // Per run: the same run with the prediction off, or null.
    std::vector<const run*> without_prediction;
    // Per run, where given (not null): its strokes, read a stroke at a time
    // instead of from `runs` (which then need hold only the counts), and
    // those of the run with the prediction off instead of
    // `without_prediction`.
    std::vector<stroke_reader*> run_strokes;
    std::vector<stroke_reader*> without_strokes;
    stats_table figures;
    std::string figures_after;  // more figures' HTML, shown after the table (the truth's)
    figure_settings settings;
    // The true path (--truth), or null: each stroke draws the true samples
    // within its time beside the raw path and the outputs.
    const std::vector<panel::truth_stroke>* truth = nullptr;
    // At most this many frames are drawn, over all runs and strokes: when
    // the strokes hold more, each stroke longer than a common cap is drawn
    // from every k-th frame and its last, and the page says so. The figures
    // and stroke summaries always use every frame.
    size_t max_drawn_frames = 320000;
};

// The whole page; it loads nothing from elsewhere.
std::string report_page(const report_input& input);
// The same into `page`; false when a run's stroke does not read.
bool report_page(const report_input& input, std::string& page);
// The same written to `out` as it is made: memory goes with the longest
// stroke, not with the page. write_failed: a write to `out` failed (errno
// says why); read_failed: a run's stroke did not read, or its text could
// not wait in a temporary file.
// With `made`, the strokes' part of the page is the one made ahead from an
// input with the same runs, strokes, settings and truth (see
// report_strokes).
enum class report_status { ok, read_failed, write_failed };
class report_strokes;
report_status write_report_page(const report_input& input, std::FILE* out,
                                report_strokes* made = nullptr);

// The strokes' part of a page written to a file, which takes none of the
// figures: made ahead, on a thread of its own while the figures are still
// being computed, from an input that gives the runs, their strokes, the
// settings and the truth; it waits in an unnamed temporary file.
struct report_strokes_state;
class report_strokes {
public:
    report_strokes();
    ~report_strokes();
    report_strokes(const report_strokes&) = delete;
    report_strokes& operator=(const report_strokes&) = delete;

    // False when a stroke does not read or its text cannot wait in a
    // temporary file; the page then fails as it would have.
    bool make(const report_input& input);

private:
    friend report_status write_report_page(const report_input&, std::FILE*, report_strokes*);
    std::unique_ptr<report_strokes_state> state_;
};

// One line on a stroke: its length in time and frames and its own figures,
// of the frames the library filtered.
std::string stroke_summary(const stroke_frames& frames, const figure_settings& settings,
                           double pixel_density);

}  // namespace workbench

#endif
