// The figures of a run in one table of families ("jitter, finger still",
// "lift-off", ...), in the order the --stats table and the figures file
// list them. A family is one file: it gathers its figures over a run's
// strokes into its field of run_figures, gives its rows of the --stats
// table (which the report shows too) and its fields of --stats-json, and
// has one entry in the table of figure_table.cpp.
#ifndef QUILLON_WORKBENCH_FIGURE_TABLE_H
#define QUILLON_WORKBENCH_FIGURE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbench/figures.h"
#include "workbench/stretches.h"
#include "workbench/stats_table.h"

namespace workbench {

// What a family's gatherer sees of a run.
struct figure_context {
    const run& header;  // the run's counts; read again once the strokes were read
    const figure_settings& settings;
    size_t pool_block;  // the summaries' values held in memory, per pool
    stroke_reader& strokes;
    stroke_reader* without_prediction;  // the same recording with the prediction off
};

// One stroke as the first pass over the run hands it on.
struct figure_stroke {
    const stroke& recorded;
    const stroke_frames& frames;              // all its frames
    const std::vector<stroke_frames>& parts;  // the parts the library filtered
    // The same parts of the run without the prediction, while its strokes
    // match this run's frame for frame; null once they do not.
    const std::vector<stroke_frames>* other_parts;
    // The still stretches of `parts`, found once for the figures that use them.
    stroke_stills& stills;
};

class figure_gatherer {
public:
    virtual ~figure_gatherer() = default;
    // Every stroke, in order, on the first pass.
    virtual void add(const figure_stroke& s) = 0;
    // A pass over the strokes ended: true when the family needs one more,
    // which hands it each stroke's filtered parts through add_again.
    virtual bool end_pass() { return false; }
    virtual void add_again(const stroke_frames&) {}
    // The figures into their field of `out`; `matched`: the run without
    // the prediction matched every stroke. False when a stroke did not
    // read again or the values could not be kept.
    virtual bool result(run_figures& out, bool matched) = 0;
};

// The rows of the --stats table, one column per run.
class stats_rows {
public:
    using cell_of = std::function<std::string(const run_figures&)>;
    using has_of = std::function<bool(const run_figures&)>;
    using value_of = std::function<double(const run_figures&)>;

    stats_rows(stats_table& table, const std::vector<labelled_figures>& runs)
        : table_(table), runs_(runs) {}
    const std::vector<labelled_figures>& runs() const { return runs_; }
    // Whether any run's figures pass the test.
    bool any(const has_of& has) const;

    void section(const std::string& name);
    void add(const std::string& label, const cell_of& cell);
    // The runs are compared on the row added last: `value` gives the number
    // compared, `has` whether the run has it.
    void compared(better_when rule, const has_of& has, const value_of& value);
    // A row whose cells, defined flags and values the caller fills.
    stats_row& add_row(const std::string& label);

private:
    stats_table& table_;
    const std::vector<labelled_figures>& runs_;
};

// The cells' forms: "-" for a figure that is not defined, counts, "12.3 %",
// "1.25 s", "mean / p95 / max".
extern const char* const undefined_cell;
std::string count_cell(uint64_t n);
std::string percent_cell(uint64_t part, uint64_t whole);
std::string seconds_cell(double ms);
std::string summary_cell(const summary& s);

// A JSON object written field by field, in order.
class json_object {
public:
    void field(const char* name, const std::string& value);
    void number(const char* name, double v, int decimals = 6);
    void count(const char* name, uint64_t n) { field(name, std::to_string(n)); }
    void flag(const char* name, bool b) { field(name, b ? "true" : "false"); }
    std::string done() const { return text_ + "}"; }

private:
    std::string text_ = "{";
};

// {"count", "mean", "p95", "max"}, the figures null without a value.
std::string summary_json(const summary& s);

// A share of a family's figures: one gatherer, writing fields of
// run_figures that no other share writes, so that shares may gather side
// by side. A share worth a thread of its own (a further pass over the
// strokes, values sorted for their summaries) reads the strokes from a
// reader of its own beside the others when the readers can be cloned; the
// others go over the strokes together.
struct figure_share {
    std::unique_ptr<figure_gatherer> (*gatherer)(const figure_context& context);
    // Whether it is worth a thread for this run; null: never.
    bool (*apart)(const figure_context& context);
    // Whether it takes the parts of the run without the prediction.
    bool reads_other_run;
};

struct figure_family {
    const char* name;
    // Whether its figures are the library's work on the strokes: a run the
    // library followed on no stroke says why in their rows.
    bool of_the_strokes;
    const figure_share* shares;
    size_t share_count;
    void (*rows)(stats_rows& rows);
    void (*json)(json_object& o, const run_figures& f);
};

// Every family, in order.
const std::vector<const figure_family*>& figure_families();

}  // namespace workbench

#endif
