// The run's counts: its events, those the library changed, its strokes
// and samples, and the pixel density of its device record and recording.
#include <cmath>

#include "workbench/figure_table.h"

namespace workbench {
namespace {

// The run's counts without its strokes, which the pass over them adds.
count_figures header_counts(const run& r) {
    // The stroke and sample counts are left as they were made here; both callers set them after
    // this copy.
    count_figures c;
    c.events = r.events;
    c.position_events = r.position_events;
    c.changed_events = r.changed_events;
    c.other_device_events = r.other_device_events;
    c.pixel_density = r.pixel_density;
    c.recorded_density = r.recorded_density;
    return c;
}

// Counts strokes one at a time, so the run need not be held whole. add() must see each stroke once
// before result() is asked, since nothing sets the two totals back to zero.
class count_gatherer : public figure_gatherer {
public:
    explicit count_gatherer(const run& header) : header_(header) {}
    void add(const figure_stroke& s) override {
        ++strokes_;
        samples_ += s.recorded.samples.size();
    }
    // The header is read now: a run made as it is read counts into it on
    // the first pass.
    bool result(run_figures& out, bool) override {
        // This assignment replaces all the counts at once, so the gathered strokes and samples
        // must be written after it; set before, they would be lost.
        out.counts = header_counts(header_);
        out.counts.strokes = strokes_;
        out.counts.samples = samples_;
        return true;
    }

private:
    // A reference, not a copy, so that result() sees counts added to the run after this gatherer
    // was made. The run must outlive the gatherer.
    const run& header_;
    size_t strokes_ = 0;
    size_t samples_ = 0;
};

void count_rows(stats_rows& rows) {
    rows.section("events");
    rows.add("events", [](const run_figures& f) { return count_cell(f.counts.events); });
    rows.add("X/Y events",
             [](const run_figures& f) { return count_cell(f.counts.position_events); });
    rows.add("events changed", [](const run_figures& f) {
        return count_cell(f.counts.changed_events) + " (" +
               percent_cell(f.counts.changed_events, f.counts.events) + ")";
    });
    rows.add("strokes", [](const run_figures& f) { return count_cell(f.counts.strokes); });
    const bool other_devices =
        rows.any([](const run_figures& f) { return f.counts.other_device_events > 0; });
    // The density row is left out unless at least one run has a recorded density.
    if (rows.any([](const run_figures& f) { return f.counts.recorded_density > 0; })) {
        rows.add("density, record / recording (px/cm)", [](const run_figures& f) {
            const count_figures& c = f.counts;
            // A run without a recorded density can still get a cell here because another run has
            // one; this return also keeps the division below from a zero divisor.
            if (c.recorded_density <= 0) {
                return std::string(undefined_cell);
            }
            // The difference is relative to the recording: a record of 160 against a recording of
            // 200 gives -0.2, so -20 % is added to the cell. 190 against 200 gives -0.05 and adds
            // nothing.
            const double off = (c.pixel_density - c.recorded_density) / c.recorded_density;
            return fixed(c.pixel_density, 0) + " / " + fixed(c.recorded_density, 0) +
                   (std::fabs(off) > 0.10 ? " (" + fixed(100 * off, 0) + " %)" : "");
        });
    }
    if (other_devices) {
        rows.add("events of other devices", [](const run_figures& f) {
            return count_cell(f.counts.other_device_events) + " (passed unchanged)";
        });
    }
}

// The densities and the events of other devices are not among these members; stats_json() writes
// the pixel density beside the figures.
void count_json(json_object& o, const run_figures& f) {
    json_object counts;
    counts.count("events", f.counts.events);
    counts.count("position_events", f.counts.position_events);
    counts.count("changed_events", f.counts.changed_events);
    counts.count("strokes", f.counts.strokes);
    counts.count("samples", f.counts.samples);
    o.field("counts", counts.done());
}

std::unique_ptr<figure_gatherer> count_gatherer_of(const figure_context& context) {
    return std::make_unique<count_gatherer>(context.header);
}

}  // namespace

// The same counts for a run whose strokes are all in memory. A change to what count_gatherer
// counts must be made here too, or the two ways will differ.
count_figures counts(const run& r) {
    count_figures c = header_counts(r);
    c.strokes = r.strokes.size();
    for (const stroke& s : r.strokes) {
        c.samples += s.samples.size();
    }
    return c;
}

const figure_share count_shares[] = {{count_gatherer_of, nullptr, false}};

// A const object at namespace scope is local to its source unless declared extern, and other
// sources need to link to this one.
extern const figure_family count_family = {"events", false,      count_shares,
                                           1,        count_rows, count_json};

}  // namespace workbench
