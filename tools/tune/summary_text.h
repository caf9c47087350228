// What quillon-tune prints: the best record's figures against the start's,
// level by level, and the best record in the forms the device and the
// replay tool take.
#ifndef QUILLON_TUNE_SUMMARY_TEXT_H
#define QUILLON_TUNE_SUMMARY_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include "workbench/figures.h"
#include "tune/objective.h"
#include "tune/record.h"
#include "tune/search.h"
#include "workbench/settings.h"

namespace tune {

// The workbench's figures of start and best at one prediction level, over
// one set of recordings.
struct level_comparison {
    int32_t level = 0;
    workbench::run_figures start;
    workbench::run_figures best;
};

// One figure per column, start and best side by side, one line per level:
// jitter output/raw, lag (ms), and with the prediction on the output's
// error and the error without prediction (mean px).
std::string level_table(const std::vector<level_comparison>& levels);

// The head of the result: the two records, their jitter and |lag| and
// whether each meets the objective ("not measured" when the recordings gave
// no jitter figure, followed by a line that says why).
std::string head_table(const device_record& start, const device_record& best,
                       const workbench::run_figures& start_figures,
                       const workbench::run_figures& best_figures, const objective& goal);

// The records of the trade-off front, by ascending jitter: jitter
// output/raw, |lag| and the record, the start and the best marked.
std::string front_table(const search_outcome& outcome);

// Why a jitter figure is missing, e.g. "no still stretch of at least
// 100 ms"; empty when it is there.
std::string jitter_missing_reason(const workbench::jitter_figures& j,
                                  const workbench::figure_settings& settings = {});

// Rows of cells, the first column and those in `left` left-aligned, the
// others right-aligned, two spaces apart, no space at a line's end.
std::string text_grid(const std::vector<std::vector<std::string>>& rows,
                      const std::vector<size_t>& left = {});

// "30 ms", "off".
std::string level_latency(int32_t level);

}  // namespace tune

#endif
