// The outputs that take none of the figures, made on threads of their own
// while the figures are computed: the export (into its temporary file,
// put in place in its turn) and the report page's strokes. Each reads the
// runs through readers of its own, so that the figures' readers stay
// where they are.
#ifndef QUILLON_WORKBENCH_OUTPUTS_AHEAD_H
#define QUILLON_WORKBENCH_OUTPUTS_AHEAD_H

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/output_file.h"
#include "workbench/export.h"
#include "workbench/figures.h"
#include "workbench/report_page.h"

namespace workbench {

// Writes every frame of every run a stroke at a time into `file`, opened at
// `path` (its temporary file until committed); false with the message in
// `message`.
bool write_export_file(const std::string& path, const std::vector<exported_strokes>& runs,
                       const frame_columns* extra, replay::output_file& file, std::string& message);

class export_ahead {
public:
    export_ahead() = default;
    export_ahead(const export_ahead&) = delete;
    export_ahead& operator=(const export_ahead&) = delete;
    ~export_ahead();

    // Starts the export of `runs` (their strokes in `strokes`) to `path`,
    // unless it must wait for its turn: standard output, a place that is
    // neither a regular file nor a new one (a pipe or a terminal would see
    // it early), an export with the truth's columns (they come with the
    // figures), or a run whose strokes cannot be read twice at once (a
    // textbook filter's). started() tells.
    void start(const std::string& path, bool with_truth_columns, const std::vector<run>& runs,
               const std::vector<stroke_reader*>& strokes);
    bool started() const { return worker_.joinable(); }

    // Waits for the export and puts it in place; false with the message
    // when it failed.
    bool finish(std::string& message);

private:
    std::vector<std::unique_ptr<stroke_reader>> readers_;
    std::vector<exported_strokes> frames_;
    replay::output_file file_;
    bool written_ = false;
    std::string message_;  // why not, when not written
    std::thread worker_;
};

class report_ahead {
public:
    report_ahead() = default;
    report_ahead(const report_ahead&) = delete;
    report_ahead& operator=(const report_ahead&) = delete;
    ~report_ahead();

    // Starts making the page's strokes of `runs`, from copies of their
    // counts (the figures add to a textbook filter's counts meanwhile) and
    // readers of their own; nothing starts when a run's strokes cannot be
    // read twice at once.
    void start(const std::string& title, const std::vector<run>& runs,
               const std::vector<stroke_reader*>& strokes_of,
               const std::vector<stroke_reader*>& without_of,
               const std::vector<std::string>& settings_of, const figure_settings& settings,
               const std::vector<panel::truth_stroke>* truth);

    // The strokes made ahead, or null: then the page makes them itself.
    report_strokes* take();

private:
    std::vector<run> runs_;
    std::vector<std::unique_ptr<stroke_reader>> readers_;
    report_input input_;
    report_strokes made_;
    bool made_well_ = false;
    std::thread worker_;
};

}  // namespace workbench

#endif
