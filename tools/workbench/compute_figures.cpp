#include <functional>
#include <memory>

#include "workbench/figure_table.h"
#include "workbench/figures.h"

namespace workbench {

namespace {

// One stroke's frames and the parts of it the library filtered; the
// figures see only the parts.
struct stroke_parts {
    std::vector<stroke_frames> whole{1};
    std::vector<stroke_frames> parts;

    void of(const stroke& s) {
        whole[0] = frames_of(s);
        parts = engaged_parts(whole);
    }
};

}  // namespace

// The figures are gathered stroke by stroke, family by family (the table
// of figure_table.cpp), so that only one stroke's frames are held at a
// time; a family that needs the strokes again (the lag search) gets a pass
// of its own over them. The run without the prediction is read beside the
// run, stroke for stroke: its figure needs its strokes to match the run's
// frame for frame.
bool compute_figures(const run& header, stroke_reader& strokes, const figure_settings& settings,
                     stroke_reader* without_prediction, size_t pool_block, run_figures& out) {
    const figure_context context{header, settings, pool_block, strokes, without_prediction};
    std::vector<std::unique_ptr<figure_gatherer>> gatherers;
    for (const figure_family* family : figure_families()) {
        gatherers.push_back(family->gatherer(context));
    }
    stroke_reader* const theirs_from = without_prediction;
    bool matched = theirs_from != nullptr && theirs_from->restart() &&
                   theirs_from->strokes() == strokes.strokes();

    const uint64_t count = strokes.strokes();
    stroke s;
    stroke their_stroke;
    stroke_parts mine;
    stroke_parts theirs;
    std::vector<stroke_frames> other_parts;
    // One pass over the strokes: `each` sees every stroke with its parts.
    const auto pass = [&](const std::function<void()>& each) {
        if (!strokes.restart()) {
            return false;
        }
        for (uint64_t i = 0; i < count; ++i) {
            if (!strokes.next(s)) {
                return false;
            }
            mine.of(s);
            each();
        }
        return true;
    };
    const bool read = pass([&] {
        const stroke_frames& frames = mine.whole[0];
        if (matched) {
            matched = theirs_from->next(their_stroke);
            if (matched) {
                theirs.whole[0] = frames_of(their_stroke);
                matched = theirs.whole[0].size() == frames.size();
            }
            if (matched) {
                other_parts = engaged_parts(mine.whole, theirs.whole);
            }
        }
        const figure_stroke handed{s, frames, mine.parts, matched ? &other_parts : nullptr};
        for (const std::unique_ptr<figure_gatherer>& g : gatherers) {
            g->add(handed);
        }
    });
    if (!read) {
        return false;
    }
    for (;;) {
        std::vector<figure_gatherer*> again;
        for (const std::unique_ptr<figure_gatherer>& g : gatherers) {
            if (g->end_pass()) {
                again.push_back(g.get());
            }
        }
        if (again.empty()) {
            break;
        }
        const bool read_again = pass([&] {
            for (const stroke_frames& part : mine.parts) {
                for (figure_gatherer* g : again) {
                    g->add_again(part);
                }
            }
        });
        if (!read_again) {
            return false;
        }
    }

    run_figures f;
    bool kept = true;
    for (const std::unique_ptr<figure_gatherer>& g : gatherers) {
        kept = g->result(f, matched) && kept;
    }
    out = f;
    return kept;
}

namespace {

// The run is in memory already: the pools hold every value.
constexpr size_t whole_pool = static_cast<size_t>(-1);

}  // namespace

run_figures compute_figures(const run& r, const figure_settings& settings,
                            const run* without_prediction) {
    run_strokes mine(r);
    run_figures f;
    if (without_prediction != nullptr) {
        run_strokes theirs(*without_prediction);
        compute_figures(r, mine, settings, &theirs, whole_pool, f);
    } else {
        compute_figures(r, mine, settings, nullptr, whole_pool, f);
    }
    return f;
}

run_figures compute_figures(const run& r, const figure_settings& settings,
                            stroke_reader& without_prediction) {
    run_strokes mine(r);
    run_figures f;
    compute_figures(r, mine, settings, &without_prediction, whole_pool, f);
    return f;
}

}  // namespace workbench
