// The figures gathered a stroke at a time give what a whole-run pass gives,
// to the bit: summaries sorted in spilled blocks, and the coarse-to-fine
// lag search against a search of every shift.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <thread>

#include <unistd.h>

#include "workbench/figures.h"
#include "run_data/log_lines.h"
#include "workbench/reference_runs.h"
#include "run_data/run_codec.h"
#include "workbench/stretches.h"
#include "workbench/synthetic.h"
#include "workbench/value_pool.h"

namespace {

using workbench::point;

// Checks that figures gathered from strokes read one at a time equal those of runs held in memory,
// comparing doubles exactly. The overloads of expect_same build on each other, from a summary to
// prediction figures to a whole run's figures. Synthetic runs with still, moving and unfiltered
// stretches go through temporary files to a reader of finished files or to one that follows a file
// while a thread writes it, and the results are held against compute_figures on the run in memory.
// Separate tests hold the value pool against one sort, the lag search against an exhaustive one,
// and the event-trace text against vsnprintf.
void expect_same(const workbench::summary& a, const workbench::summary& b) {
    EXPECT_EQ(a.count, b.count);
    // Bit for bit: the mean is the sum in ascending order either way.
    EXPECT_EQ(a.mean, b.mean);
    EXPECT_EQ(a.p95, b.p95);
    EXPECT_EQ(a.max, b.max);
}

TEST(ValuePool, SpilledBlocksSummarizeAsOneSort) {
    // A fixed seed, so that a failing set of values comes back on the next run.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> spread(0, 80);
    struct pool_case {
        const char* name;
        std::vector<double> values;
    };
    std::vector<double> many;
    for (int i = 0; i < 5000; ++i) {
        // Every seventh value is 3.0, 715 of the 5000, so equal values are spread over many blocks
        // and have to merge correctly.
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
        // The sizes run from one value per block to a block larger than any case, where nothing
        // needs merging. With seven, the 5000 values make 714 full blocks and two values over, and
        // the seven-value case fills exactly one.
        for (size_t block : {size_t{1}, size_t{7}, size_t{64}, size_t{1} << 20}) {
            workbench::value_pool pool(block);
            for (double v : c.values) {
                pool.add(v);
            }
            workbench::summary pooled;
            // The result can fail, so it is checked before the summary is compared.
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
    // Rounded rather than cut, because the quotient of two doubles can fall just below a whole
    // number. A range of 10 ms in steps of 0.5 ms gives 20 steps, and the loop with <= then tries
    // 21 shifts, both ends included.
    const long steps = std::lround((settings.lag_max_shift_ms - settings.lag_min_shift_ms) / step);
    std::vector<double> error;
    for (long k = 0; k <= steps; ++k) {
        // Worked out from k each time instead of adding the step up, so rounding errors do not
        // gather along the grid and the result can be compared exactly.
        const double shift = settings.lag_min_shift_ms + static_cast<double>(k) * step;
        double sum = 0;
        double n = 0;
        // All strokes add to one sum and one count, so each steady frame weighs the same and a
        // long stroke counts for more than a short one.
        for (const workbench::stroke_frames& frames : strokes) {
            for (const workbench::stretch& st :
                 workbench::steady_stretches(frames, settings, pixel_density)) {
                // The last index of a stretch belongs to the stretch.
                for (size_t i = st.first; i <= st.last; ++i) {
                    // A positive shift looks up the raw path at an earlier time, so it fits an
                    // output that trails; a negative one fits an output that leads.
                    const workbench::vec d =
                        frames[i].output - workbench::raw_at(frames, frames[i].t_ms - shift);
                    sum += workbench::dot(d, d);
                    n += 1;
                }
            }
        }
        // Needs at least one steady frame, otherwise this is 0 / 0. The test asserts that the lag
        // figures have frames before it calls this function.
        error.push_back(sum / n);
    }
    size_t best = 0;
    for (size_t k = 0; k < error.size(); ++k) {
        // Strictly smaller, so of equal errors the first one, with the lowest shift, is kept.
        if (error[k] < error[best]) {
            best = k;
        }
    }
    double shift = settings.lag_min_shift_ms + static_cast<double>(best) * step;
    // The parabola needs a neighbour on each side. A best shift at either end of the grid is
    // returned as it is, which is where a delay beyond the grid ends up.
    if (best > 0 && best + 1 < error.size()) {
        const double curvature = error[best - 1] - 2 * error[best] + error[best + 1];
        if (curvature > 0) {
            // Moves to the lowest point of the parabola through the three errors. Errors of 4, 1
            // and 2 give a curvature of 4 - 2 + 2 = 4 and a move of (4 - 2) / 8, a quarter step
            // towards the smaller neighbour.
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
        // A straight path at constant speed, 1.5 px per ms across and 0.5 px per ms up, rounded to
        // whole pixels. The rounding keeps the error from being exactly zero at every matching
        // frame.
        const auto raw = [](double t) {
            return point{static_cast<int32_t>(std::lround(200 + 1.5 * t)),
                         static_cast<int32_t>(std::lround(700 - 0.5 * t))};
        };
        // The output is the raw path as it was `delay` ms ago, so a negative delay puts it ahead
        // of the finger.
        const auto output = [&](double t) { return raw(t - delay); };
        // Two strokes sampled differently, so the search has to pool frames from more than one
        // stroke.
        const workbench::run r = wt::run_of({wt::stroke_of(wt::sampled(120, 8, raw, output)),
                                             wt::stroke_of(wt::sampled(60, 10, raw, output))});
        const auto strokes = wt::frames_of_strokes(r);
        const workbench::figure_settings settings;
        const workbench::lag_figures l = workbench::lag(strokes, settings, r.pixel_density);
        ASSERT_GT(l.frames, 0u);
        // Exact equality: the search may skip shifts, but at those it does evaluate around the
        // best one its errors must lead to the same double as here.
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
    // Formatting uses up an argument list, so vsnprintf gets the copy and the original stays at
    // its first argument for read_event_trace.
    va_copy(copy, args);
    char expected[256];
    std::vsnprintf(expected, sizeof expected, format, copy);
    va_end(copy);
    printed = expected;
    const workbench::event_trace t = workbench::read_event_trace(args);
    va_end(args);
    char text[256];
    // The number found for the format is passed on to the writer below, together with the
    // arguments read.
    const int literal = workbench::event_trace_format(format);
    // The text returned on a refusal matches no printed trace, so the comparison in the test fails
    // visibly.
    if (!workbench::event_trace_text(format, literal, t, text, sizeof text)) {
        return "(not written)";
    }
    return text;
}

// Covers the counts and latency range directly and leaves the three distributions to the overload
// for summaries.
void expect_same(const workbench::prediction_figures& a, const workbench::prediction_figures& b) {
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.min_latency_ms, b.min_latency_ms);
    EXPECT_EQ(a.max_latency_ms, b.max_latency_ms);
    expect_same(a.distance, b.distance);
    expect_same(a.along, b.along);
    expect_same(a.across, b.across);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.against, b.against);
}

// A run whose strokes hold still, move steadily and turn, with the
// prediction on; `gap` leaves a stretch of the second stroke unfiltered
// and the third stroke's end, so that strokes fall into several parts.
workbench::run varied_run(int output_shift, bool gap) {
    std::vector<workbench::stroke> strokes;
    for (int k = 0; k < 3; ++k) {
        const auto raw = [k](double t) {
            // The finger rests for the first 200 ms, apart from a wobble of up to 2 px from the
            // remainder below. At t = 600 the first stroke has moved for 400 ms and stands at x =
            // 300 + 360 = 660, y = 900 - 160 = 740; y grows with the square of the time, so the
            // path bends.
            const double moving = t < 200 ? 0 : t - 200;
            return point{static_cast<int32_t>(
                             std::lround(300 + (k + 1) * 0.9 * moving + (static_cast<int>(t) % 3))),
                         static_cast<int32_t>(std::lround(900 - 0.4 * moving * moving / 400))};
        };
        const auto output = [&](double t) {
            // Trails the raw path by 12 ms, which gives the lag search something to find. The
            // sideways shift makes a second run with the same raw path but different errors.
            const point p = raw(t - 12);
            return point{p.x + output_shift, p.y};
        };
        std::vector<wt::synthetic_frame> frames = wt::sampled(90 + 20 * k, 8, raw, output);
        for (size_t i = 0; i < frames.size(); ++i) {
            // Off at frames 5, 22, 39 and so on, so the prediction is interrupted inside a stroke
            // and not only at its ends.
            frames[i].prediction_on = i % 17 != 5;
            frames[i].predicted = raw(frames[i].t_ms + 10);
            // Alternates between 20 and 25 ms, so the smallest and the largest latency differ and
            // swapping them would show.
            frames[i].latency_ms = 20 + static_cast<double>(i % 2) * 5;
        }
        workbench::stroke s = wt::stroke_of(frames);
        for (size_t i = 0; i < s.samples.size(); ++i) {
            // Six samples inside the second stroke leave a filtered part on either side. The last
            // four of the third leave it ending unfiltered, which excludes it from the strokes
            // whose overshoot is measured.
            const bool off =
                gap && ((k == 1 && i >= 30 && i < 36) || (k == 2 && i + 4 >= s.samples.size()));
            s.samples[i].engaged = !off;
        }
        strokes.push_back(s);
    }
    workbench::run r = wt::run_of(strokes);
    r.has_prediction_output = true;
    return r;
}

TEST(ComputeFigures, StrokeByStrokeGivesTheWholeRunFigures) {
    const workbench::figure_settings settings;
    for (bool gap : {false, true}) {
        SCOPED_TRACE(gap);
        const workbench::run r = varied_run(0, gap);
        // The same strokes with the output 2 px to the side, serving as the run without the
        // prediction.
        workbench::run matching = varied_run(2, gap);
        workbench::run short_of_a_stroke = matching;
        // With a stroke missing, the strokes of the two runs no longer pair up, and
        // compute_figures must then report no figures without the prediction.
        short_of_a_stroke.strokes.pop_back();
        const workbench::run* baselines[] = {nullptr, &matching, &short_of_a_stroke};
        for (const workbench::run* baseline : baselines) {
            const workbench::run_figures f = workbench::compute_figures(r, settings, baseline);

            const auto all = workbench::frames_of(r);
            // Jitter, lag and prediction errors are taken over the engaged parts; overshoot below
            // takes whole strokes, because it concerns their end.
            const auto parts = workbench::engaged_parts(all);
            std::vector<workbench::stroke_frames> followed;
            for (const auto& frames : all) {
                // Only a stroke still engaged at its last frame counts for the overshoot. With the
                // gap, the third stroke drops out and two remain.
                if (frames.back().engaged) {
                    followed.push_back(frames);
                }
            }
            const workbench::jitter_figures j = workbench::jitter(parts, settings, r.pixel_density);
            EXPECT_EQ(f.jitter.frames, j.frames);
            EXPECT_EQ(f.jitter.output_rms_px, j.output_rms_px);
            const workbench::lag_figures l = workbench::lag(parts, settings, r.pixel_density);
            // Guards against a comparison that passes only because both sides measured nothing.
            ASSERT_GT(l.frames, 0u);
            EXPECT_EQ(f.lag.frames, l.frames);
            EXPECT_EQ(f.lag.shift_ms, l.shift_ms);
            EXPECT_EQ(f.lag.trailing_px, l.trailing_px);
            const auto error = [&](workbench::error_series series) {
                return workbench::prediction_error(parts, series, settings);
            };
            expect_same(f.error_output, error(workbench::error_series::output));
            expect_same(f.error_raw, error(workbench::error_series::raw));
            expect_same(f.error_prediction_stage, error(workbench::error_series::prediction_stage));
            expect_same(f.prediction_jitter, workbench::prediction_jitter(parts, settings));
            const workbench::overshoot_figures o = workbench::overshoot(followed, settings);
            EXPECT_EQ(f.overshoot.strokes, o.strokes);
            expect_same(f.overshoot.distance, o.distance);

            if (baseline != nullptr) {
                // The same run handed over in a file and read a stroke at a time.
                std::FILE* file = std::tmpfile();
                ASSERT_NE(file, nullptr);
                ASSERT_TRUE(workbench::write_run(file, *baseline));
                // Writing leaves the position at the end of the file, and the reader starts from
                // where the file stands.
                std::rewind(file);
                workbench::run header;
                workbench::run_reader reader;
                ASSERT_TRUE(reader.open(file, header));
                EXPECT_EQ(reader.strokes(), baseline->strokes.size());
                // This overload keeps the main run in memory and reads only the baseline from the
                // file, so its figures must equal those computed with the baseline held whole.
                const workbench::run_figures read = workbench::compute_figures(r, settings, reader);
                EXPECT_EQ(read.has_without_prediction, f.has_without_prediction);
                expect_same(read.error_without_prediction, f.error_without_prediction);
                expect_same(read.error_output, f.error_output);
                std::fclose(file);
            }
            if (baseline == &matching) {
                // This run's frames go in along with the baseline's, so that the baseline is
                // divided to go with this run's engaged parts, which prediction_error takes beside
                // it.
                const auto other = workbench::engaged_parts(all, workbench::frames_of(matching));
                const workbench::prediction_figures p = workbench::prediction_error(
                    parts, workbench::error_series::other_output, settings, &other);
                ASSERT_GT(p.samples, 0u);
                EXPECT_TRUE(f.has_without_prediction);
                expect_same(f.error_without_prediction, p);
            } else {
                EXPECT_FALSE(f.has_without_prediction);
            }
        }
    }
}

// Hands the distributions to the overloads above, so a difference in the last bit of a mean is
// enough to fail.
void expect_same(const workbench::run_figures& a, const workbench::run_figures& b) {
    EXPECT_EQ(a.counts.events, b.counts.events);
    EXPECT_EQ(a.counts.position_events, b.counts.position_events);
    EXPECT_EQ(a.counts.changed_events, b.counts.changed_events);
    EXPECT_EQ(a.counts.strokes, b.counts.strokes);
    EXPECT_EQ(a.counts.samples, b.counts.samples);
    EXPECT_EQ(a.engagement.strokes, b.engagement.strokes);
    EXPECT_EQ(a.engagement.filtered, b.engagement.filtered);
    EXPECT_EQ(a.engagement.filtered_whole, b.engagement.filtered_whole);
    EXPECT_EQ(a.engagement.predicted, b.engagement.predicted);
    EXPECT_EQ(a.engagement.left_alone, b.engagement.left_alone);
    EXPECT_EQ(a.engagement.cut_short, b.engagement.cut_short);
    EXPECT_EQ(a.engagement.filtered_samples, b.engagement.filtered_samples);
    EXPECT_EQ(a.jitter.frames, b.jitter.frames);
    EXPECT_EQ(a.jitter.output_rms_px, b.jitter.output_rms_px);
    EXPECT_EQ(a.jitter.raw_rms_px, b.jitter.raw_rms_px);
    EXPECT_EQ(a.lag.stretches, b.lag.stretches);
    EXPECT_EQ(a.lag.shift_ms, b.lag.shift_ms);
    EXPECT_EQ(a.lag.trailing_px, b.lag.trailing_px);
    EXPECT_EQ(a.prediction_on, b.prediction_on);
    EXPECT_EQ(a.has_without_prediction, b.has_without_prediction);
    expect_same(a.error_output, b.error_output);
    expect_same(a.error_prediction_stage, b.error_prediction_stage);
    expect_same(a.error_raw, b.error_raw);
    expect_same(a.error_without_prediction, b.error_without_prediction);
    expect_same(a.prediction_jitter, b.prediction_jitter);
    EXPECT_EQ(a.overshoot.strokes, b.overshoot.strokes);
    expect_same(a.overshoot.distance, b.overshoot.distance);
}

// A run handed over in a file whose reader opened it.
struct handed {
    // Opened before the constructor body runs and closed by the destructor. The reader works on
    // this file, so the object has to outlive every use of its reader.
    std::FILE* file = std::tmpfile();
    workbench::run header;
    workbench::run_reader reader;
    explicit handed(const workbench::run& r) {
        // The EXPECT forms are used because the ASSERT ones return from the function, which a
        // constructor does not allow.
        EXPECT_NE(file, nullptr);
        EXPECT_TRUE(workbench::write_run(file, r));
        std::rewind(file);
        EXPECT_TRUE(reader.open(file, header));
    }
    ~handed() { std::fclose(file); }
};

// Every figure of a run, its run without the prediction and the reference
// runs, all read a stroke at a time with the summaries' values spilled in
// small blocks, is the figure of the runs held whole.
TEST(ComputeFigures, RunsReadAStrokeAtATimeGiveTheFiguresOfRunsInMemory) {
    const workbench::figure_settings settings;
    // Far fewer values than a run yields, so the summaries are put together from many blocks.
    constexpr size_t small_block = 5;
    for (bool gap : {false, true}) {
        SCOPED_TRACE(gap);
        const workbench::run r = varied_run(0, gap);
        const workbench::run matching = varied_run(2, gap);
        workbench::run short_of_a_stroke = matching;
        short_of_a_stroke.strokes.pop_back();
        // Made once and used for each baseline and each reference filter below, so every
        // computation has to begin again at the first stroke, wherever the one before left the
        // reader.
        handed mine(r);
        const workbench::run* baselines[] = {nullptr, &matching, &short_of_a_stroke};
        for (const workbench::run* baseline : baselines) {
            SCOPED_TRACE(baseline == nullptr ? 0 : baseline->strokes.size());
            const workbench::run_figures expected =
                workbench::compute_figures(r, settings, baseline);
            workbench::run_figures read;
            if (baseline == nullptr) {
                ASSERT_TRUE(workbench::compute_figures(mine.header, mine.reader, settings, nullptr,
                                                       small_block, read));
            } else {
                // Lives until the end of this branch, long enough for compute_figures to read the
                // baseline through the pointer.
                handed theirs(*baseline);
                ASSERT_TRUE(workbench::compute_figures(mine.header, mine.reader, settings,
                                                       &theirs.reader, small_block, read));
            }
            expect_same(read, expected);
        }
        for (const char* choice : {"one-euro", "kalman"}) {
            SCOPED_TRACE(choice);
            workbench::reference_filter filter;
            std::string error;
            ASSERT_TRUE(workbench::parse_reference(choice, filter, error));
            // The filter is applied to the whole run here, while reference_strokes below applies
            // it to strokes as they come from the reader. Both ways must give the same figures.
            const workbench::run made = workbench::reference_run(r, filter);
            const workbench::run_figures expected = workbench::compute_figures(made, settings);
            workbench::reference_strokes strokes(mine.header, mine.reader, filter);
            workbench::run_figures read;
            ASSERT_TRUE(workbench::compute_figures(strokes.header(), strokes, settings, nullptr,
                                                   small_block, read));
            expect_same(read, expected);
            // Shows that the filter did change events, so the equal figures are not those of an
            // untouched run.
            EXPECT_GT(read.counts.changed_events, 0u);
            // Read after the figures are computed, once the strokes have passed through the
            // filter.
            EXPECT_EQ(strokes.header().changed_events, made.changed_events);
        }
    }
}

TEST(RunReader, ReadsTheStrokesAgainAndRefusesATruncatedFile) {
    const workbench::run r = varied_run(0, true);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(workbench::write_run(file, r));
    // The position after writing is the length of the file. The same run is written again further
    // down, so the length holds for that file too.
    const long size = std::ftell(file);
    std::rewind(file);
    workbench::run header;
    workbench::run_reader reader;
    ASSERT_TRUE(reader.open(file, header));
    EXPECT_EQ(header.events, r.events);
    // Opening yields the run's own data only; strokes come one by one from next.
    EXPECT_TRUE(header.strokes.empty());
    // The second pass must deliver the same strokes after a restart from the end.
    for (int pass = 0; pass < 2; ++pass) {
        workbench::stroke s;
        for (const workbench::stroke& expected : r.strokes) {
            ASSERT_TRUE(reader.next(s));
            ASSERT_EQ(s.samples.size(), expected.samples.size());
            EXPECT_EQ(s.samples.back().raw.x, expected.samples.back().raw.x);
            EXPECT_EQ(s.engagement.filtered, expected.engagement.filtered);
        }
        EXPECT_FALSE(reader.next(s));
        ASSERT_TRUE(reader.restart());
    }
    std::fclose(file);

    // Cut in the last stroke: the run does not open.
    std::FILE* cut = std::tmpfile();
    ASSERT_NE(cut, nullptr);
    ASSERT_TRUE(workbench::write_run(cut, r));
    ASSERT_EQ(ftruncate(fileno(cut), size - 10), 0);
    std::rewind(cut);
    workbench::run_reader short_reader;
    // The cut is noticed when the run is opened, so a caller does not find it halfway through the
    // strokes.
    EXPECT_FALSE(short_reader.open(cut, header));
    std::fclose(cut);
}

// Writes `r` into `file` a stroke at a time, flushed after each, as a
// replaying child does, and then tells `end` that the run ended.
void write_slowly(std::FILE* file, const workbench::run& r, workbench::run_end& end,
                  const workbench::stroke_settling& how, bool settled) {
    workbench::run_writer writer;
    // Once a step has failed, `ok` skips the ones after it and the end is told of the failure, so
    // a reader waiting for more strokes is released.
    bool ok = writer.begin(file);
    for (const workbench::stroke& s : r.strokes) {
        // Without the flush the stroke could stay in the stream's buffer, where a reader working
        // on the file descriptor cannot see it.
        ok = ok && writer.add(s, settled) && std::fflush(file) == 0;
        // Gives the reader time to catch up, so that it really meets the end of what has been
        // written so far.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ok = ok && writer.finish(r, how);
    if (ok) {
        // Told only after finish has succeeded, with the number of strokes, which is how the
        // reader learns that no more will come.
        end.ended(r.strokes.size(), how);
    } else {
        end.failed();
    }
}

// The figures of runs read while they are being written, with a run
// without the prediction of the same or another stroke count, are those of
// the finished runs.
TEST(FollowingRunReader, FiguresOfRunsBeingWrittenAreThoseOfTheFinishedRuns) {
    const workbench::figure_settings settings;
    const workbench::run r = varied_run(0, true);
    const workbench::run matching = varied_run(2, true);
    workbench::run short_of_a_stroke = matching;
    short_of_a_stroke.strokes.pop_back();
    const workbench::run* baselines[] = {nullptr, &matching, &short_of_a_stroke};
    for (const workbench::run* baseline : baselines) {
        SCOPED_TRACE(baseline == nullptr ? 0 : baseline->strokes.size());
        std::FILE* mine = std::tmpfile();
        std::FILE* theirs = std::tmpfile();
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(theirs, nullptr);
        // Shared between the reader, which waits on it, and the writing thread, which reports to
        // it.
        const auto mine_end = std::make_shared<workbench::run_end>();
        const auto their_end = std::make_shared<workbench::run_end>();
        // The file is still empty here; opening must succeed before the first stroke is written.
        auto reader = workbench::following_run_reader::open(fileno(mine), 0, mine_end);
        auto their_reader = workbench::following_run_reader::open(fileno(theirs), 0, their_end);
        ASSERT_NE(reader, nullptr);
        ASSERT_NE(their_reader, nullptr);
        std::thread writing([&] { write_slowly(mine, r, *mine_end, {}, true); });
        // Started even without a baseline, when it does nothing, so the join below needs no
        // condition.
        std::thread their_writing([&] {
            if (baseline != nullptr) {
                write_slowly(theirs, *baseline, *their_end, {}, true);
            }
        });
        // The following reader is opened without filling in a header, so the run's data is passed
        // separately, with its strokes removed to make sure they come from the file.
        workbench::run header = r;
        header.strokes.clear();
        workbench::run_figures read;
        const bool computed = workbench::compute_figures(
            header, *reader, settings, baseline != nullptr ? their_reader.get() : nullptr, 5, read);
        // Both threads are joined before the result is asserted: a failed ASSERT returns from the
        // test, and destroying a thread that is still joinable ends the program.
        writing.join();
        their_writing.join();
        ASSERT_TRUE(computed);
        expect_same(read, workbench::compute_figures(r, settings, baseline));
        std::fclose(mine);
        std::fclose(theirs);
    }
}

// A stroke the end of the run may still change waits for the end and is
// then settled as a reader of the finished run settles it; a run that
// fails ends its reader's strokes and its figures.
TEST(FollowingRunReader, SettlesAtTheEndAndGivesUpOnAFailedRun) {
    const workbench::run r = varied_run(0, true);
    workbench::stroke_settling untraced;
    untraced.untraced = true;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const auto end = std::make_shared<workbench::run_end>();
    // Takes the report of the end in place of the one the reader watches. All strokes are then in
    // the file while the run still seems to be going on.
    workbench::run_end unused;
    // Written as not settled, so the reader may not hand the strokes out before the end is known.
    write_slowly(file, r, unused, untraced, false);
    auto reader = workbench::following_run_reader::open(fileno(file), 0, end);
    ASSERT_NE(reader, nullptr);
    std::thread telling([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Passes the same settling as was given to finish, so both readers settle the strokes by
        // the same facts.
        end->ended(r.strokes.size(), untraced);
    });
    // From here both readers work on the same file in turn, so the following one must not depend
    // on the stream's position.
    std::rewind(file);
    workbench::run header;
    workbench::run_reader finished;
    ASSERT_TRUE(finished.open(file, header));
    workbench::stroke s;
    workbench::stroke expected;
    for (size_t i = 0; i < r.strokes.size(); ++i) {
        ASSERT_TRUE(reader->more(i));
        ASSERT_TRUE(reader->next(s));
        ASSERT_TRUE(finished.next(expected));
        // The strokes were in the file from the start, so getting one only after the end shows
        // that the reader waited.
        EXPECT_TRUE(end->over());
        EXPECT_EQ(s.engagement.filtered, expected.engagement.filtered);
        // In an untraced run every sample counts as filtered once settled, even in the strokes
        // where varied_run marked some samples as not engaged.
        EXPECT_EQ(s.engagement.filtered, s.samples.size());
    }
    EXPECT_FALSE(reader->more(r.strokes.size()));
    EXPECT_EQ(reader->strokes(), r.strokes.size());
    telling.join();
    std::fclose(file);

    // Two strokes written, then the run fails.
    std::FILE* cut = std::tmpfile();
    ASSERT_NE(cut, nullptr);
    workbench::run_writer writer;
    ASSERT_TRUE(writer.begin(cut));
    // Written as settled, so these two need not wait for the end and can be read before the
    // failure arrives.
    ASSERT_TRUE(writer.add(r.strokes[0], true) && writer.add(r.strokes[1], true));
    ASSERT_EQ(std::fflush(cut), 0);
    const auto failing = std::make_shared<workbench::run_end>();
    auto cut_reader = workbench::following_run_reader::open(fileno(cut), 0, failing);
    ASSERT_NE(cut_reader, nullptr);
    std::thread failing_later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        failing->failed();
    });
    workbench::run cut_header = r;
    cut_header.strokes.clear();
    workbench::run_figures figures;
    // The figures of the two strokes already read must not pass for those of a run, so the whole
    // computation reports failure.
    EXPECT_FALSE(workbench::compute_figures(cut_header, *cut_reader, workbench::figure_settings(),
                                            nullptr, 5, figures));
    failing_later.join();
    // A failed run counts no strokes, although two were written in full.
    EXPECT_EQ(cut_reader->strokes(), 0u);
    std::fclose(cut);
}

TEST(EventTrace, TextFromItsArgumentsReadsAsPrintf) {
    const char* const formats[] = {"-%c:%s:type:%d, code:%d, value:%d, time:%ld.%06ld",
                                   "-%c:predic %s:type:%d, code:%d, value:%d, time:%ld.%06ld"};
    // The second number is padded to six places: 5 is written 000005, and -42 is written -00042
    // because the sign takes up one of the places.
    const long times[][2] = {{52032, 679748}, {0, 5}, {-3, -42}, {2147483647L, 999999}};
    for (const char* format : formats) {
        ASSERT_GE(workbench::event_trace_format(format), 0) << format;
        for (const auto& time : times) {
            // The smallest int is written as a subtraction because 2147483648 does not fit an int,
            // so the plain negated literal would have a wider type.
            for (int value : {0, 412, -1, 2147483647, -2147483647 - 1}) {
                std::string printed;
                EXPECT_EQ(
                    both_ways(printed, format, 'Y', " output", 3, 54, value, time[0], time[1]),
                    printed);
            }
        }
    }
    // A format outside the known ones, here one with a floating-point argument, is refused with -1
    // rather than read with the wrong argument types.
    EXPECT_EQ(workbench::event_trace_format("-%c: predict point speed:%f, time:%ld.%06ld"), -1);
}

}  // namespace
