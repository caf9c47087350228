// The still and steady stretch searches: the stretches are those of trying
// every start in turn, and finding them takes time linear in the frames
// however the frames are timed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "workbench/stretches.h"
#include "workbench/window_extremes.h"

namespace {

using workbench::frame_point;
using workbench::stretch;
using workbench::stroke_frames;

// The searches as they are defined: from each start, the stretch is grown
// frame by frame; a start that gives none moves on by one frame.
class reference_fit {
public:
    explicit reference_fit(const frame_point& origin) : origin_(origin) {}
    void add(const frame_point& f) {
        const double t = f.t_ms - origin_.t_ms;
        const double x = f.raw.x - origin_.raw.x;
        const double y = f.raw.y - origin_.raw.y;
        n_ += 1;
        st_ += t;
        stt_ += t * t;
        sx_ += x;
        sxx_ += x * x;
        sxt_ += x * t;
        sy_ += y;
        syy_ += y * y;
        syt_ += y * t;
    }
    bool solve(workbench::vec& velocity, double& rms) const {
        const double ctt = stt_ - st_ * st_ / n_;
        if (!(ctt > 0)) {
            return false;
        }
        const double cxt = sxt_ - st_ * sx_ / n_;
        const double cyt = syt_ - st_ * sy_ / n_;
        const double cxx = sxx_ - sx_ * sx_ / n_;
        const double cyy = syy_ - sy_ * sy_ / n_;
        const double residual =
            std::max(0.0, cxx - cxt * cxt / ctt) + std::max(0.0, cyy - cyt * cyt / ctt);
        velocity = {cxt / ctt, cyt / ctt};
        rms = std::sqrt(residual / n_);
        return true;
    }

private:
    frame_point origin_;
    double n_ = 0, st_ = 0, stt_ = 0, sx_ = 0, sxx_ = 0, sxt_ = 0, sy_ = 0, syy_ = 0, syt_ = 0;
};

bool long_enough(const stroke_frames& f, size_t a, size_t b, double ms, int count) {
    return static_cast<double>(b - a + 1) >= count && f[b].t_ms - f[a].t_ms >= ms;
}

std::vector<stretch> reference_still(const stroke_frames& f, const workbench::figure_settings& s,
                                     double density) {
    const double range = s.still_range_cm * density;
    std::vector<stretch> found;
    for (size_t i = 0; i < f.size();) {
        double lx = f[i].raw.x, hx = lx, ly = f[i].raw.y, hy = ly;
        size_t j = i;
        while (j + 1 < f.size()) {
            const double nlx = std::min(lx, f[j + 1].raw.x), nhx = std::max(hx, f[j + 1].raw.x);
            const double nly = std::min(ly, f[j + 1].raw.y), nhy = std::max(hy, f[j + 1].raw.y);
            if (nhx - nlx > range || nhy - nly > range) {
                break;
            }
            lx = nlx, hx = nhx, ly = nly, hy = nhy;
            ++j;
        }
        if (long_enough(f, i, j, s.still_min_ms, s.still_min_frames)) {
            found.push_back(stretch{i, j, {}, 0});
            i = j + 1;
        } else {
            ++i;
        }
    }
    return found;
}

std::vector<stretch> reference_steady(const stroke_frames& f, const workbench::figure_settings& s,
                                      double density) {
    const double max_residual = s.steady_max_residual_cm * density;
    const double min_speed = s.steady_min_speed_cm_s * density / 1000.0;
    const auto fits = [&](const reference_fit& fit, workbench::vec& v) {
        double r = 0;
        return fit.solve(v, r) && r <= max_residual && workbench::length(v) >= min_speed;
    };
    std::vector<stretch> found;
    for (size_t i = 0; i < f.size();) {
        size_t j = i;
        while (j < f.size() && !long_enough(f, i, j, s.steady_min_ms, s.steady_min_frames)) {
            ++j;
        }
        if (j == f.size()) {
            break;
        }
        reference_fit fit(f[i]);
        for (size_t k = i; k <= j; ++k) {
            fit.add(f[k]);
        }
        workbench::vec v;
        if (!fits(fit, v)) {
            ++i;
            continue;
        }
        while (j + 1 < f.size()) {
            reference_fit longer = fit;
            longer.add(f[j + 1]);
            workbench::vec lv;
            if (!fits(longer, lv)) {
                break;
            }
            fit = longer;
            v = lv;
            ++j;
        }
        const double speed = workbench::length(v);
        found.push_back(stretch{i, j, (1.0 / speed) * v, speed});
        i = j + 1;
    }
    return found;
}

// A small deterministic generator, so that every run sees the same strokes.
struct lcg {
    uint64_t state;
    double next() {  // in [0, 1)
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

// Frames as the runs give them: whole microseconds from the stroke's
// start, whole pixels. `step_us(k, r)` is the time from frame k-1 to frame
// k; `at(t_ms, r)` the position at a time.
stroke_frames make_frames(int count, const std::function<int64_t(int, lcg&)>& step_us,
                          const std::function<workbench::vec(double, lcg&)>& at, uint64_t seed) {
    lcg r{seed};
    stroke_frames frames;
    int64_t us = 0;
    for (int k = 0; k < count; ++k) {
        us += k == 0 ? 0 : step_us(k, r);
        frame_point f;
        f.t_ms = static_cast<double>(us) / 1000.0;
        const workbench::vec p = at(f.t_ms, r);
        f.raw = {std::round(p.x), std::round(p.y)};
        frames.push_back(f);
    }
    return frames;
}

struct timing_case {
    const char* name;
    std::function<int64_t(int, lcg&)> step_us;
    std::function<workbench::vec(double, lcg&)> at;
};

std::vector<timing_case> timings() {
    const auto every = [](int64_t us) { return [us](int, lcg&) { return us; }; };
    const auto still = [](double, lcg& r) {
        return workbench::vec{500 + 3 * r.next(), 900 + 3 * r.next()};
    };
    // Speeds about the least a steady stretch needs (0.29 px/ms at 146
    // px/cm), noise about the most it allows (4.4 px RMS): many starts end
    // close to a threshold.
    const auto borderline = [](double t, lcg& r) {
        const double v = 0.29 + 0.02 * std::sin(t / 700);
        return workbench::vec{100 + v * t + 14 * (r.next() - 0.5),
                              200 + 0.5 * v * t + 14 * (r.next() - 0.5)};
    };
    const auto swipe = [](double t, lcg& r) {
        return workbench::vec{100 + 1.1 * t + 2 * r.next(), 800 - 0.4 * t + 2 * r.next()};
    };
    const auto stop_and_go = [](double t, lcg& r) {
        const double phase = std::fmod(t, 600);
        const double x = phase < 300 ? phase * 0.8 : 240;
        return workbench::vec{std::floor(t / 600) * 240 + x + r.next(), 300 + r.next()};
    };
    return {
        {"8 ms frames, swipe", every(8000), swipe},
        {"8 ms frames, stop and go", every(8000), stop_and_go},
        {"8 ms frames, borderline", every(8000), borderline},
        {"irregular frames, borderline",
         [](int, lcg& r) { return int64_t(2000 + 12000 * r.next()); }, borderline},
        {"equal time stamps, still", every(0), still},
        {"equal time stamps in runs of 50, swipe",
         [](int k, lcg&) { return int64_t(k % 50 == 0 ? 8000 : 0); }, swipe},
        {"equal time stamps in runs of 7, borderline",
         [](int k, lcg&) { return int64_t(k % 7 == 0 ? 8000 : 0); }, borderline},
        {"10 us frames, still", every(10), still},
        {"300 us frames, borderline", every(300), borderline},
        {"300 us frames, stop and go", every(300), stop_and_go},
    };
}

bool same(const std::vector<stretch>& a, const std::vector<stretch>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].first != b[k].first || a[k].last != b[k].last ||
            a[k].direction.x != b[k].direction.x || a[k].direction.y != b[k].direction.y ||
            a[k].speed_px_ms != b[k].speed_px_ms) {
            return false;
        }
    }
    return true;
}

TEST(Stretches, AreThoseOfTryingEveryStartInTurn) {
    const workbench::figure_settings settings;
    for (const timing_case& c : timings()) {
        for (uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
            const stroke_frames frames = make_frames(3000, c.step_us, c.at, seed);
            const auto still = workbench::still_stretches(frames, settings, 146);
            const auto steady = workbench::steady_stretches(frames, settings, 146);
            EXPECT_TRUE(same(still, reference_still(frames, settings, 146)));
            EXPECT_TRUE(same(steady, reference_steady(frames, settings, 146)));
        }
    }
    // Times that are not whole microseconds take the same path as the rest.
    stroke_frames odd = make_frames(
        2000, [](int, lcg&) { return int64_t(8000); }, timings()[2].at, 9);
    for (frame_point& f : odd) {
        f.t_ms *= 1.0 / 3.0;
        f.raw.x += 0.25;
    }
    EXPECT_TRUE(same(workbench::steady_stretches(odd, settings, 146),
                     reference_steady(odd, settings, 146)));
    EXPECT_TRUE(workbench::steady_stretches({}, settings, 146).empty());
    EXPECT_TRUE(workbench::still_stretches({}, settings, 146).empty());
}

// The fastest of a few runs of both searches, in seconds.
double search_time(const stroke_frames& frames) {
    const workbench::figure_settings settings;
    double best = 1e9;
    for (int repeat = 0; repeat < 5; ++repeat) {
        const auto start = std::chrono::steady_clock::now();
        const size_t found = workbench::still_stretches(frames, settings, 146).size() +
                             workbench::steady_stretches(frames, settings, 146).size();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        EXPECT_LT(found, frames.size() + 1);
    }
    return best;
}

// Degenerate timing costs about what a normal recording of as many frames
// costs, not a factor of the frame count more: the bound is a ratio to the
// normal recording, measured on the same machine in the same run.
TEST(Stretches, DegenerateTimingTakesAboutAsLongAsNormalTiming) {
    const int count = 40000;
    const std::vector<timing_case> cases = timings();
    const double normal = search_time(make_frames(count, cases[0].step_us, cases[0].at, 1));
    for (const timing_case& c : cases) {
        SCOPED_TRACE(c.name);
        const double took = search_time(make_frames(count, c.step_us, c.at, 1));
        EXPECT_LT(took, 40 * normal + 1e-3) << took << " s against " << normal << " s";
    }
}

}  // namespace

namespace {

// The sliding window's extremes against a scan of the window, on values
// that keep many candidates queued (long rises and falls) and windows
// that grow far and then lose most of their front at once.
TEST(WindowExtremes, AreTheWindowsOwnMinimumAndMaximum) {
    struct sequence {
        const char* name;
        std::function<double(size_t)> value;
    };
    const sequence sequences[] = {
        {"rising", [](size_t i) { return static_cast<double>(i); }},
        {"falling", [](size_t i) { return -static_cast<double>(i); }},
        {"equal", [](size_t) { return 2.5; }},
        {"saw", [](size_t i) { return static_cast<double>(i % 300); }},
        {"scattered", [](size_t i) { return static_cast<double>((i * 7919) % 1009); }},
    };
    for (const sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        workbench::window_extremes w;
        size_t first = 0;
        size_t end = 0;  // the window is [first, end)
        for (size_t step = 0; step < 400; ++step) {
            const size_t grow = step % 9 == 0 ? 150 : step % 4;
            for (size_t k = 0; k < grow; ++k, ++end) {
                w.push(end, s.value(end));
            }
            const size_t target =
                step % 13 == 0 ? end - std::min<size_t>(end - first, 3) : first + step % 3;
            first = std::min(std::max(first, target), end == 0 ? 0 : end - 1);
            w.drop_before(first);
            if (end == 0) {
                continue;
            }
            double low = s.value(first);
            double high = low;
            for (size_t i = first; i < end; ++i) {
                low = std::min(low, s.value(i));
                high = std::max(high, s.value(i));
            }
            ASSERT_EQ(w.low(), low) << "window " << first << " to " << end;
            ASSERT_EQ(w.high(), high) << "window " << first << " to " << end;
        }
        w.clear();
        w.push(7, 1.0);
        EXPECT_EQ(w.low(), 1.0);
        EXPECT_EQ(w.high(), 1.0);
    }
}

}  // namespace
