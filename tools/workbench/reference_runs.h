// Textbook filters beside the library (--reference): the 1-euro filter and
// the constant-velocity Kalman predictor run on a recording's raw strokes
// as one more run, so that the figures and the report set the library
// against them on the panel's own strokes.
#ifndef QUILLON_WORKBENCH_REFERENCE_RUNS_H
#define QUILLON_WORKBENCH_REFERENCE_RUNS_H

#include <string>
#include <string_view>
#include <vector>

#include "reference/filter.h"
#include "run_data/model.h"

namespace workbench {

struct reference_filter {
    const reference::filter* kind = nullptr;
    std::vector<double> values;  // one for each of the filter's parameters
    std::string label;           // "one-euro 1,0.007,1"
    std::string settings;        // the same in words, for the report's legend
};

// A filter's name ("one-euro", "kalman", "linear"), alone for its defaults
// or followed by ":" and one comma-separated number for each of its
// parameters; false with a message otherwise.
bool parse_reference(std::string_view choice, reference_filter& filter, std::string& error);

// The filter on every stroke of `recorded`, event by event as the library
// sees them: reset at each stroke's start, the axis of each position event
// filtered, rounded to nearest. Every sample counts as filtered; the
// Kalman run's samples as predicted at its latency.
run reference_run(const run& recorded, const reference_filter& filter);

// The same run made a stroke at a time from the recorded run's strokes, as
// they are read: each stroke filtered afresh whenever it is read. header()
// holds the run's counts; its changed events are counted on the first
// pass over every stroke.
class reference_strokes : public stroke_reader {
public:
    reference_strokes(const run& recorded_header, stroke_reader& recorded,
                      const reference_filter& filter);
    const run& header() const { return header_; }
    uint64_t strokes() const override { return recorded_.strokes(); }
    bool restart() override;
    bool next(stroke& s) override;

private:
    stroke_reader& recorded_;
    const reference_filter& filter_;
    run header_;
    stroke in_;
    uint64_t at_ = 0;
    bool counting_ = true;  // no pass has read every stroke yet: changed events to count
};

}  // namespace workbench

#endif
