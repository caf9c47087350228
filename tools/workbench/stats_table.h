// The figures of one or more runs as a table: one row per figure, one
// column per run. The same table is printed by --stats and shown in the
// report.
#ifndef QUILLON_WORKBENCH_STATS_TABLE_H
#define QUILLON_WORKBENCH_STATS_TABLE_H

#include <string>
#include <vector>

#include "workbench/figures.h"

namespace workbench {

// How two runs' values of a figure compare: which is better.
enum class better_when { not_compared, smaller, smaller_size };

struct stats_row {
    std::string label;
    std::vector<std::string> cells;  // one per run; "-" where the figure is undefined
    bool section = false;            // a heading row: label only, cells empty
    better_when better = better_when::not_compared;
    // Compared rows of several runs: the value compared per run (for a mean
    // / p95 / max, the mean), the difference of each later run from the
    // first ("" where either is undefined), and the run with the better
    // value (-1 when none is better).
    std::vector<double> values;
    std::vector<bool> defined;
    std::vector<std::string> differences;
    int best = -1;
};

struct stats_table {
    std::vector<std::string> columns;  // the runs' labels
    std::vector<stats_row> rows;
};

struct labelled_figures {
    std::string label;
    const run_figures* figures;
};

stats_table make_stats_table(const std::vector<labelled_figures>& runs);

// Plain text: the labels left-aligned, each run's column right-aligned, a
// header with the runs' labels, sections set off by a blank line.
std::string format_stats_text(const stats_table& table);

// "12.35" with the given number of decimals; never "-0.00".
std::string fixed(double value, int decimals);

}  // namespace workbench

#endif
