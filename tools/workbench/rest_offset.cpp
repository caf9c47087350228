/*
 * Measures how far the output sits from the raw path while the finger rests. For each settled
 * stretch, the gatherer averages output minus raw as a vector and pools the length of that
 * average. Strokes go in through add, and result then moves the pooled summary into run_figures,
 * from which the rows and the JSON are made. The measured flag, taken from settling_apart, decides
 * whether a run reports this at all.
 */
#include <cmath>

#include "workbench/figure_table.h"
#include "workbench/figures.h"
#include "workbench/stretches.h"
#include "workbench/value_pool.h"

namespace workbench {
namespace {

class rest_offset_gatherer : public figure_gatherer {
public:
    explicit rest_offset_gatherer(const figure_context& c)
        : settings_(c.settings), offsets_(c.pool_block) {}
    void add(const figure_stroke& s) override {
        if (!settings_.settling_apart) {
            return;
        }
        for (size_t p = 0; p < s.parts.size(); ++p) {
            const stroke_frames& part = s.parts[p];
            for (const still_part& found : s.stills.of(p)) {
                const settled_stretch& settled = found.settled;
                if (!settled.settled) {
                    continue;
                }
                // Summed as vectors, so jitter around the raw point cancels and a steady offset
                // remains: differences (3,0) and (-1,0) average to (1,0), length 1, where
                // averaging lengths would give 2.
                vec difference;
                for (size_t i = settled.first; i <= settled.last; ++i) {
                    difference = difference + (part[i].output - part[i].raw);
                }
                // Both ends are inclusive: first 10 and last 14 make 5 frames.
                const double n = static_cast<double>(settled.last - settled.first + 1);
                ++stretches_;
                offsets_.add(length((1.0 / n) * difference));
            }
        }
    }
    bool result(run_figures& out, bool) override {
        rest_offset_figures r;
        r.measured = settings_.settling_apart;
        r.stretches = stretches_;
        // On failure, `out` keeps what it held.
        if (!offsets_.result(r.offset_px)) {
            return false;
        }
        out.rest_offset = r;
        return true;
    }

private:
    figure_settings settings_;
    size_t stretches_ = 0;
    value_pool offsets_;
};

std::unique_ptr<figure_gatherer> rest_offset_gatherer_of(const figure_context& context) {
    return std::make_unique<rest_offset_gatherer>(context);
}

void rest_offset_rows(stats_rows& rows) {
    if (!rows.any([](const run_figures& f) { return f.rest_offset.measured; })) {
        return;
    }
    rows.section("rest offset, finger still");
    rows.add("stretches measured",
             [](const run_figures& f) { return count_cell(f.rest_offset.stretches); });
    rows.add("offset (px): mean / p95 / max", [](const run_figures& f) {
        return f.rest_offset.stretches > 0 ? summary_cell(f.rest_offset.offset_px)
                                           : std::string("not measured: none settled");
    });
    // Runs without a settled stretch stay out of the comparison, since their mean stands for no
    // measurement.
    rows.compared(
        better_when::smaller, [](const run_figures& f) { return f.rest_offset.stretches > 0; },
        [](const run_figures& f) { return f.rest_offset.offset_px.mean; });
}

void rest_offset_json(json_object& o, const run_figures& f) {
    // A missing object means not measured; stretches of 0 means measured, but none settled.
    if (!f.rest_offset.measured) {
        return;
    }
    json_object offset;
    offset.count("stretches", f.rest_offset.stretches);
    offset.field("offset_px", summary_json(f.rest_offset.offset_px));
    o.field("rest_offset", offset.done());
}

}  // namespace

const figure_share rest_offset_shares[] = {{rest_offset_gatherer_of, nullptr, false}};

extern const figure_family rest_offset_family = {
    "rest offset, finger still", true, rest_offset_shares, 1, rest_offset_rows, rest_offset_json};

}  // namespace workbench
