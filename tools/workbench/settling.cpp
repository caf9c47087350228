/*
 * Measures how long the output keeps moving once the finger has come to hold still. The gatherer
 * takes the still stretches of each stroke's parts, adds their counts and times to one running set
 * of figures and puts the settle times in a value pool, which is summarised only when the result
 * is asked for. The rows and the JSON are made from that result, and both write nothing when it is
 * not marked as measured.
 */
#include <cmath>

#include "workbench/figure_table.h"
#include "workbench/figures.h"
#include "workbench/stretches.h"
#include "workbench/value_pool.h"

namespace workbench {
namespace {

class settling_gatherer : public figure_gatherer {
public:
    explicit settling_gatherer(const figure_context& c)
        : settings_(c.settings), times_(c.pool_block) {}
    void add(const figure_stroke& s) override {
        if (!settings_.settling_apart) {
            return;
        }
        for (size_t p = 0; p < s.parts.size(); ++p) {
            const stroke_frames& part = s.parts[p];
            for (const still_part& found : s.stills.of(p)) {
                const stretch& still = found.still;
                const settled_stretch& settled = found.settled;
                // An output that never came to rest counts the whole stretch as settling. For a
                // stretch from 200 to 500 ms, settled at 260 gives 60 ms and not settled gives 300
                // ms.
                const double end_ms =
                    settled.settled ? part[settled.first].t_ms : part[still.last].t_ms;
                const double settling_ms = end_ms - part[still.first].t_ms;
                // Added before the touch-down test, so this time can be above zero in a run
                // without a single stop.
                f_.left_out_ms += settling_ms;
                if (still.first == 0) {
                    continue;  // at touch-down: no stop
                }
                ++f_.stops;
                if (settled.settled) {
                    ++f_.settled;
                    times_.add(settling_ms);
                }
            }
        }
    }
    bool result(run_figures& out, bool) override {
        if (!times_.result(f_.settle_ms)) {
            return false;
        }
        // With the setting off, the gatherer still gives a result, but an unmeasured one, which
        // the rows and the JSON leave out.
        f_.measured = settings_.settling_apart;
        out.settling = f_;
        return true;
    }

private:
    figure_settings settings_;
    settling_figures f_;
    value_pool times_;
};

std::unique_ptr<figure_gatherer> settling_gatherer_of(const figure_context& context) {
    return std::make_unique<settling_gatherer>(context);
}

void settling_rows(stats_rows& rows) {
    // One measured run is enough to bring the section in for the whole table.
    if (!rows.any([](const run_figures& f) { return f.settling.measured; })) {
        return;
    }
    rows.section("settling after a stop");
    rows.add("stops, output settled", [](const run_figures& f) {
        return count_cell(f.settling.stops) + ", " + count_cell(f.settling.settled);
    });
    rows.add("settle time (ms): mean / p95 / max", [](const run_figures& f) {
        if (f.settling.stops == 0) {
            return std::string("not measured: no stop");
        }
        if (f.settling.settled == 0) {
            return std::string("not measured: never settled");
        }
        return fixed(f.settling.settle_ms.mean, 1) + " / " + fixed(f.settling.settle_ms.p95, 1) +
               " / " + fixed(f.settling.settle_ms.max, 1);
    });
    // A run without a settled stop has no mean to compare, so it is kept out instead of winning
    // with 0 ms.
    rows.compared(
        better_when::smaller, [](const run_figures& f) { return f.settling.settled > 0; },
        [](const run_figures& f) { return f.settling.settle_ms.mean; });
    rows.add("left out of the jitter",
             [](const run_figures& f) { return seconds_cell(f.settling.left_out_ms); });
}

void settling_json(json_object& o, const run_figures& f) {
    if (!f.settling.measured) {
        return;
    }
    json_object settling;
    settling.count("stops", f.settling.stops);
    settling.count("settled", f.settling.settled);
    settling.field("settle_ms", summary_json(f.settling.settle_ms));
    settling.number("left_out_ms", f.settling.left_out_ms);
    o.field("settling", settling.done());
}

}  // namespace

const figure_share settling_shares[] = {{settling_gatherer_of, nullptr, false}};

// A const object at namespace scope is local to its file by default; extern lets other files refer
// to this one.
extern const figure_family settling_family = {
    "settling after a stop", true, settling_shares, 1, settling_rows, settling_json};

}  // namespace workbench
