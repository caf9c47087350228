// The figures gathered a stroke at a time give what a whole-run pass gives,
// to the bit: summaries sorted in spilled blocks, the coarse-to-fine lag
// search against a search of every shift, and runs read back stroke by
// stroke from their hand-over file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "figures.h"
#include "run_codec.h"
#include "stats_table.h"
#include "stretches.h"
#include "synthetic.h"
#include "value_pool.h"

namespace {

using workbench::point;

void expect_same(const workbench::summary& a, const workbench::summary& b) {
    EXPECT_EQ(a.count, b.count);
    // Bit for bit: the mean is the sum in ascending order either way.
    EXPECT_EQ(a.mean, b.mean);
    EXPECT_EQ(a.p95, b.p95);
    EXPECT_EQ(a.max, b.max);
}

TEST(ValuePool, SpilledBlocksSummarizeAsOneSort) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> spread(0, 80);
    struct pool_case {
        const char* name;
        std::vector<double> values;
    };
    std::vector<double> many;
    for (int i = 0; i < 5000; ++i) {
        many.push_back(i % 7 == 0 ? 3.0 : spread(random));  // with many equal values
    }
    const pool_case cases[] = {
        {"empty", {}},
        {"one", {4.5}},
        {"a block exactly", {5, 4, 3, 2, 1, 0, 9}},
        {"all equal", std::vector<double>(100, 2.25)},
        {"many", many},
    };
    for (const pool_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t block : {size_t{1}, size_t{7}, size_t{64}, size_t{1} << 20}) {
            workbench::value_pool pool(block);
            for (double v : c.values) {
                pool.add(v);
            }
            workbench::summary pooled;
            ASSERT_TRUE(pool.result(pooled));
            expect_same(pooled, workbench::summarize(c.values));
        }
    }
}

// The mean squared distance of the output from the raw path shifted by
// every shift of the grid, the first smallest and the parabola through it:
// the search coarse to fine must land on the same shift.
double every_shift_lag(const std::vector<workbench::stroke_frames>& strokes,
                       const workbench::figure_settings& settings, double pixel_density) {
    const double step = settings.lag_step_ms;
    const long steps = std::lround((settings.lag_max_shift_ms - settings.lag_min_shift_ms) / step);
    std::vector<double> error;
    for (long k = 0; k <= steps; ++k) {
        const double shift = settings.lag_min_shift_ms + static_cast<double>(k) * step;
        double sum = 0;
        double n = 0;
        for (const workbench::stroke_frames& frames : strokes) {
            for (const workbench::stretch& st :
                 workbench::steady_stretches(frames, settings, pixel_density)) {
                for (size_t i = st.first; i <= st.last; ++i) {
                    const workbench::vec d =
                        frames[i].output - workbench::raw_at(frames, frames[i].t_ms - shift);
                    sum += workbench::dot(d, d);
                    n += 1;
                }
            }
        }
        error.push_back(sum / n);
    }
    size_t best = 0;
    for (size_t k = 0; k < error.size(); ++k) {
        if (error[k] < error[best]) {
            best = k;
        }
    }
    double shift = settings.lag_min_shift_ms + static_cast<double>(best) * step;
    if (best > 0 && best + 1 < error.size()) {
        const double curvature = error[best - 1] - 2 * error[best] + error[best + 1];
        if (curvature > 0) {
            shift += step * (error[best - 1] - error[best + 1]) / (2 * curvature);
        }
    }
    return shift;
}

TEST(LagSearch, CoarseToFineFindsTheShiftOfAFullSearch) {
    // Delays near both ends of the grid and between its coarse points,
    // a delay beyond the grid, and a stroke whose output leads the raw path.
    for (double delay : {-60.0, -49.5, -3.0, 0.0, 2.5, 7.25, 33.0, 121.5, 197.0, 199.5, 230.0}) {
        SCOPED_TRACE(delay);
        const auto raw = [](double t) {
            return point{static_cast<int32_t>(std::lround(200 + 1.5 * t)),
                         static_cast<int32_t>(std::lround(700 - 0.5 * t))};
        };
        const auto output = [&](double t) { return raw(t - delay); };
        const workbench::run r =
            wt::run_of({wt::stroke_of(wt::sampled(120, 8, raw, output)),
                        wt::stroke_of(wt::sampled(60, 10, raw, output))});
        const auto strokes = wt::frames_of_strokes(r);
        const workbench::figure_settings settings;
        const workbench::lag_figures l = workbench::lag(strokes, settings, r.pixel_density);
        ASSERT_GT(l.frames, 0u);
        EXPECT_EQ(l.shift_ms, every_shift_lag(strokes, settings, r.pixel_density));
    }
}

workbench::run predicted_run(int strokes, int frames, double lead_ms) {
    std::vector<workbench::stroke> all;
    for (int s = 0; s < strokes; ++s) {
        const auto raw = [s](double t) {
            return point{static_cast<int32_t>(std::lround(100 + 2 * s + 0.8 * t)),
                         static_cast<int32_t>(std::lround(900 - 0.3 * t + 4 * std::sin(t / 40)))};
        };
        const auto output = [&](double t) { return raw(t - 12); };
        std::vector<wt::synthetic_frame> f = wt::sampled(frames + s, 8, raw, output);
        for (wt::synthetic_frame& frame : f) {
            frame.prediction_on = true;
            frame.latency_ms = 20;
            frame.predicted = raw(frame.t_ms + lead_ms);
        }
        all.push_back(wt::stroke_of(f));
    }
    workbench::run r = wt::run_of(all);
    r.has_prediction_output = true;
    r.events = 1000;
    r.position_events = 600;
    r.changed_events = 400;
    return r;
}

std::string table_of(const workbench::run_figures& f) {
    return workbench::format_stats_text(workbench::make_stats_table({{"run", &f}}));
}

TEST(HandOver, StrokeByStrokeFromTheFileGivesTheFiguresOfTheWholeRun) {
    const workbench::run r = predicted_run(6, 90, 15);
    const workbench::run baseline = predicted_run(6, 90, 0);
    const workbench::run other_shape = predicted_run(5, 90, 0);  // a stroke fewer

    std::FILE* file = std::tmpfile();
    std::FILE* baseline_file = std::tmpfile();
    std::FILE* other_file = std::tmpfile();
    ASSERT_TRUE(workbench::write_run(file, r));
    ASSERT_TRUE(workbench::write_run(baseline_file, baseline));
    ASSERT_TRUE(workbench::write_run(other_file, other_shape));

    workbench::run back;
    ASSERT_TRUE(workbench::read_run(file, back));
    ASSERT_EQ(back.strokes.size(), r.strokes.size());
    EXPECT_EQ(back.events, r.events);

    for (const workbench::run* without : {&baseline, &other_shape}) {
        SCOPED_TRACE(without == &baseline ? "matching baseline" : "baseline of other strokes");
        workbench::run_file strokes;
        workbench::run_file without_strokes;
        ASSERT_TRUE(strokes.open(file));
        ASSERT_TRUE(without_strokes.open(without == &baseline ? baseline_file : other_file));
        workbench::run_figures streamed;
        ASSERT_TRUE(workbench::compute_figures(strokes.totals(), strokes, &without_strokes, {},
                                               streamed));
        const workbench::run_figures held = workbench::compute_figures(r, {}, without);
        EXPECT_EQ(streamed.has_without_prediction, without == &baseline);
        EXPECT_EQ(table_of(streamed), table_of(held));
        EXPECT_EQ(streamed.counts.samples, held.counts.samples);
        expect_same(streamed.error_prediction_stage.distance, held.error_prediction_stage.distance);
    }

    // A file cut short reads as a failure, not as a shorter run.
    std::FILE* cut = std::tmpfile();
    std::rewind(file);
    std::vector<char> bytes(4096);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    ASSERT_GT(got, 200u);
    std::fwrite(bytes.data(), 1, got - 100, cut);
    std::fflush(cut);
    workbench::run_file cut_strokes;
    EXPECT_FALSE(cut_strokes.open(cut));
    for (std::FILE* f : {file, baseline_file, other_file, cut}) {
        std::fclose(f);
    }
}

}  // namespace
