// The figures gathered a stroke at a time give what a whole-run pass gives,
// to the bit: summaries sorted in spilled blocks, and the coarse-to-fine
// lag search against a search of every shift.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <random>

#include "figures.h"
#include "log_lines.h"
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

}  // namespace

namespace {

// The event trace read from its arguments and written back as the
// library's printf would write it.
std::string both_ways(std::string& printed, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char expected[256];
    std::vsnprintf(expected, sizeof expected, format, copy);
    va_end(copy);
    printed = expected;
    const workbench::event_trace t = workbench::read_event_trace(args);
    va_end(args);
    char text[256];
    const int literal = workbench::event_trace_format(format);
    if (!workbench::event_trace_text(format, literal, t, text, sizeof text)) {
        return "(not written)";
    }
    return text;
}

TEST(EventTrace, TextFromItsArgumentsReadsAsPrintf) {
    const char* const formats[] = {"-%c:%s:type:%d, code:%d, value:%d, time:%ld.%06ld",
                                   "-%c:predic %s:type:%d, code:%d, value:%d, time:%ld.%06ld"};
    const long times[][2] = {{52032, 679748}, {0, 5}, {-3, -42}, {2147483647L, 999999}};
    for (const char* format : formats) {
        ASSERT_GE(workbench::event_trace_format(format), 0) << format;
        for (const auto& time : times) {
            for (int value : {0, 412, -1, 2147483647, -2147483647 - 1}) {
                std::string printed;
                EXPECT_EQ(both_ways(printed, format, 'Y', " output", 3, 54, value, time[0], time[1]),
                          printed);
            }
        }
    }
    EXPECT_EQ(workbench::event_trace_format("-%c: predict point speed:%f, time:%ld.%06ld"), -1);
}

}  // namespace
