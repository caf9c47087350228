#include "stretches.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <deque>
#include <utility>

namespace workbench {
namespace {

// Least-squares fit of x(t) and y(t) by straight lines, over frames added
// one by one. Sums are taken relative to the first frame to keep them small.
class line_fit {
public:
    explicit line_fit(const frame_point& origin) : origin_(origin) {}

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

    // False when every frame has the same time.
    bool solve(vec& velocity, double& rms_residual) const {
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
        rms_residual = std::sqrt(residual / n_);
        return true;
    }

private:
    frame_point origin_;
    double n_ = 0, st_ = 0, stt_ = 0, sx_ = 0, sxx_ = 0, sxt_ = 0, sy_ = 0, syy_ = 0, syt_ = 0;
};

bool long_enough(const stroke_frames& frames, size_t first, size_t last, double min_ms,
                 int min_frames) {
    return static_cast<double>(last - first + 1) >= min_frames &&
           frames[last].t_ms - frames[first].t_ms >= min_ms;
}

// The smallest and largest value over a window that moves forward only:
// each value enters and leaves once, so the window's extremes cost O(1)
// amortized whatever the data.
class window_extremes {
public:
    void clear() {
        low_.clear();
        high_.clear();
    }
    void push(size_t index, double value) {
        while (!low_.empty() && low_.back().value >= value) {
            low_.pop_back();
        }
        low_.push_back({index, value});
        while (!high_.empty() && high_.back().value <= value) {
            high_.pop_back();
        }
        high_.push_back({index, value});
    }
    // Drops what lies before `first`.
    void drop_before(size_t first) {
        while (!low_.empty() && low_.front().index < first) {
            low_.pop_front();
        }
        while (!high_.empty() && high_.front().index < first) {
            high_.pop_front();
        }
    }
    double low() const { return low_.front().value; }
    double high() const { return high_.front().value; }

private:
    struct entry {
        size_t index;
        double value;
    };
    std::deque<entry> low_;
    std::deque<entry> high_;
};

// A signed 128-bit integer in two's complement, for the exact sums below
// (32-bit targets have no __int128): sums, products of two 64-bit
// integers, and the nearest long double.
struct wide {
    uint64_t lo = 0;
    uint64_t hi = 0;

    static wide of(int64_t v) {
        return {static_cast<uint64_t>(v), v < 0 ? ~uint64_t{0} : 0};
    }
    static wide product(int64_t a, int64_t b) {
        const bool negative = (a < 0) != (b < 0);
        const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
        const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
        const uint64_t a0 = ua & 0xFFFFFFFFu, a1 = ua >> 32;
        const uint64_t b0 = ub & 0xFFFFFFFFu, b1 = ub >> 32;
        const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
        wide r{(middle << 32) | (p00 & 0xFFFFFFFFu),
               p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32)};
        return negative ? -r : r;
    }
    wide operator-() const {
        wide r{~lo + 1, ~hi};
        if (r.lo == 0) {
            ++r.hi;
        }
        return r;
    }
    wide operator+(const wide& b) const {
        wide r{lo + b.lo, hi + b.hi};
        if (r.lo < lo) {
            ++r.hi;
        }
        return r;
    }
    wide operator-(const wide& b) const { return *this + -b; }
    long double value() const {
        if (static_cast<int64_t>(hi) < 0) {
            return -(-*this).value();
        }
        return static_cast<long double>(hi) * 18446744073709551616.0L +
               static_cast<long double>(lo);
    }
};

// Times in whole microseconds and positions in whole pixels, as the runs
// give them, let the sums of a fit over a sliding window be kept exactly in
// integers. They only tell, ahead of the fit itself, that the fit of a
// stretch fails by more than its rounding could move it, so that a start
// which cannot succeed costs O(1) instead of a fit over its whole window;
// every stretch found still comes from the fit above, so the result is
// that of trying each start in turn.
class exact_window {
public:
    // Whether the frames' times and positions are whole microseconds and
    // pixels within the range the integer sums hold.
    static bool usable(const stroke_frames& frames) {
        if (frames.empty() || frames.size() > max_frames) {
            return false;
        }
        for (size_t k = 0; k < frames.size(); ++k) {
            const frame_point& f = frames[k];
            if (!(f.t_ms >= 0 && f.t_ms <= max_us / 1000.0) || (k > 0 && f.t_ms < frames[k - 1].t_ms)) {
                return false;
            }
            const double us = std::nearbyint(f.t_ms * 1000.0);
            if (static_cast<double>(static_cast<int64_t>(us)) / 1000.0 != f.t_ms) {
                return false;
            }
            for (const double p : {f.raw.x, f.raw.y}) {
                if (!(std::fabs(p) <= max_px) || std::nearbyint(p) != p) {
                    return false;
                }
            }
        }
        return true;
    }

    explicit exact_window(const stroke_frames& frames) : frames_(frames) {
        double low_x = frames[0].raw.x, high_x = low_x, low_y = frames[0].raw.y, high_y = low_y;
        for (const frame_point& f : frames) {
            low_x = std::min(low_x, f.raw.x);
            high_x = std::max(high_x, f.raw.x);
            low_y = std::min(low_y, f.raw.y);
            high_y = std::max(high_y, f.raw.y);
        }
        range_x_ = high_x - low_x;
        range_y_ = high_y - low_y;
    }

    // The window becomes frames [first, last].
    void move_to(size_t first, size_t last) {
        if (first >= end_) {
            su_ = sx_ = sy_ = 0;
            su2_ = sx2_ = sxu_ = sy2_ = syu_ = wide{};
            begin_ = end_ = first;
        }
        while (begin_ < first) {
            take(begin_++, -1);
        }
        while (end_ <= last) {
            take(end_++, +1);
        }
    }

    // True when the fit of the window certainly fails: its RMS residual
    // is above `max_residual` or its speed below `min_speed` (px, px/ms)
    // by more than the fit's rounding, in double, can account for.
    bool certainly_fails(double max_residual, double min_speed) const {
        const int64_t n = static_cast<int64_t>(end_ - begin_);
        if (n < 2) {
            return false;
        }
        // The sums taken from the window's first frame, exact.
        const int64_t t0 = time_us(begin_);
        const int64_t x0 = offset(begin_).first;
        const int64_t y0 = offset(begin_).second;
        const long double nn = static_cast<long double>(n);
        const long double s1t = static_cast<long double>(su_ - n * t0);
        const long double s1x = static_cast<long double>(sx_ - n * x0);
        const long double s1y = static_cast<long double>(sy_ - n * y0);
        const long double s2t =
            (su2_ - wide::product(2 * t0, su_) + wide::product(n * t0, t0)).value();
        const long double s2x =
            (sx2_ - wide::product(2 * x0, sx_) + wide::product(n * x0, x0)).value();
        const long double s2y =
            (sy2_ - wide::product(2 * y0, sy_) + wide::product(n * y0, y0)).value();
        const long double sxt = (sxu_ - wide::product(t0, sx_) - wide::product(x0, su_) +
                                 wide::product(n * x0, t0))
                                    .value();
        const long double syt = (syu_ - wide::product(t0, sy_) - wide::product(y0, su_) +
                                 wide::product(n * y0, t0))
                                    .value();
        // The centred sums in ms and px, as the fit has them.
        const long double ctt = (s2t - s1t * s1t / nn) / 1e6L;
        const long double cxt = (sxt - s1x * s1t / nn) / 1e3L;
        const long double cyt = (syt - s1y * s1t / nn) / 1e3L;
        const long double cxx = s2x - s1x * s1x / nn;
        const long double cyy = s2y - s1y * s1y / nn;

        // Bounds of the fit's rounding errors in its centred sums. Its
        // times are differences of rounded times (each off by at most u of
        // the later time); each sum of n terms is off by at most about n·u
        // of the sum of their sizes. All taken four times over.
        const long double u = DBL_EPSILON / 2;
        const long double t_last = frames_[end_ - 1].t_ms;
        const long double delta = 4 * u * t_last;
        const long double span = t_last - frames_[begin_].t_ms + delta;
        const long double g = 2 * nn * u;
        if (g > 0.01L) {
            return false;
        }
        const long double rx = range_x_, ry = range_y_;
        const long double e_st = nn * delta + g * nn * span;
        const long double e_sx = g * nn * rx, e_sy = g * nn * ry;
        const long double e_stt = nn * (2 * span * delta + delta * delta) + (g + u) * nn * span * span;
        const long double e_sxx = (g + u) * nn * rx * rx, e_syy = (g + u) * nn * ry * ry;
        const long double e_sxt = nn * rx * delta + (g + u) * nn * rx * span;
        const long double e_syt = nn * ry * delta + (g + u) * nn * ry * span;
        const long double e_tt =
            4 * (e_stt + 2 * span * e_st + e_st * e_st / nn + 4 * u * nn * span * span);
        const long double e_xt =
            4 * (e_sxt + span * e_sx + rx * e_st + e_st * e_sx / nn + 4 * u * nn * rx * span);
        const long double e_yt =
            4 * (e_syt + span * e_sy + ry * e_st + e_st * e_sy / nn + 4 * u * nn * ry * span);
        const long double e_xx = 4 * (e_sxx + 2 * rx * e_sx + e_sx * e_sx / nn + 4 * u * nn * rx * rx);
        const long double e_yy = 4 * (e_syy + 2 * ry * e_sy + e_sy * e_sy / nn + 4 * u * nn * ry * ry);

        const long double ctt_low = ctt - e_tt;
        if (!(ctt_low > 0)) {
            return false;  // the fit may find every time equal, or not
        }
        const long double vx_high = (std::fabs(cxt) + e_xt) / ctt_low;
        const long double vy_high = (std::fabs(cyt) + e_yt) / ctt_low;
        const long double speed_high = std::sqrt(vx_high * vx_high + vy_high * vy_high) * (1 + 8 * u);
        if (speed_high < static_cast<long double>(min_speed) * (1 - 8 * u)) {
            return true;
        }
        const long double rest_x = cxx - e_xx - vx_high * (std::fabs(cxt) + e_xt);
        const long double rest_y = cyy - e_yy - vy_high * (std::fabs(cyt) + e_yt);
        const long double residual_low = std::max(0.0L, rest_x) + std::max(0.0L, rest_y);
        const long double rms_low = std::sqrt(residual_low / nn) * (1 - 8 * u);
        return rms_low > static_cast<long double>(max_residual) * (1 + 8 * u);
    }

private:
    static constexpr size_t max_frames = size_t{1} << 22;
    static constexpr double max_us = 1099511627776.0;  // 2^40 µs, about 12 days
    static constexpr double max_px = 1073741824.0;     // 2^30

    int64_t time_us(size_t k) const {
        return static_cast<int64_t>(std::nearbyint(frames_[k].t_ms * 1000.0));
    }
    std::pair<int64_t, int64_t> offset(size_t k) const {
        return {static_cast<int64_t>(frames_[k].raw.x - frames_[0].raw.x),
                static_cast<int64_t>(frames_[k].raw.y - frames_[0].raw.y)};
    }

    void take(size_t k, int sign) {
        const int64_t t = time_us(k);
        const int64_t x = offset(k).first;
        const int64_t y = offset(k).second;
        const auto add = [sign](wide& sum, const wide& term) {
            sum = sign > 0 ? sum + term : sum - term;
        };
        su_ += sign * t;
        sx_ += sign * x;
        sy_ += sign * y;
        add(su2_, wide::product(t, t));
        add(sx2_, wide::product(x, x));
        add(sxu_, wide::product(x, t));
        add(sy2_, wide::product(y, y));
        add(syu_, wide::product(y, t));
    }

    const stroke_frames& frames_;
    double range_x_ = 0;
    double range_y_ = 0;
    size_t begin_ = 0;  // the window is [begin_, end_)
    size_t end_ = 0;
    // Sums of the times (µs) and of the offsets from the first frame (px).
    int64_t su_ = 0, sx_ = 0, sy_ = 0;
    wide su2_, sx2_, sxu_, sy2_, syu_;
};

}  // namespace

// Each start takes the longest stretch within the range from it. That end
// never moves back as the start moves on (dropping a frame cannot widen a
// range), so both ends walk forward once, and the ranges of the stretch
// come from the extremes of a sliding window: linear in the frames even
// where time stamps are equal and every start falls short of the time.
std::vector<stretch> still_stretches(const stroke_frames& frames, const figure_settings& settings,
                                     double pixel_density) {
    const double range_px = settings.still_range_cm * pixel_density;
    std::vector<stretch> found;
    window_extremes xs;
    window_extremes ys;
    size_t i = 0;
    size_t j = 0;  // frames [i, j] are in the window
    bool empty = true;
    while (i < frames.size()) {
        if (empty || j < i) {
            xs.clear();
            ys.clear();
            j = i;
            xs.push(i, frames[i].raw.x);
            ys.push(i, frames[i].raw.y);
            empty = false;
        } else {
            xs.drop_before(i);
            ys.drop_before(i);
        }
        while (j + 1 < frames.size()) {
            const vec p = frames[j + 1].raw;
            const vec new_low{std::min(xs.low(), p.x), std::min(ys.low(), p.y)};
            const vec new_high{std::max(xs.high(), p.x), std::max(ys.high(), p.y)};
            if (new_high.x - new_low.x > range_px || new_high.y - new_low.y > range_px) {
                break;
            }
            ++j;
            xs.push(j, p.x);
            ys.push(j, p.y);
        }
        if (long_enough(frames, i, j, settings.still_min_ms, settings.still_min_frames)) {
            found.push_back(stretch{i, j, {}, 0});
            i = j + 1;
            empty = true;
        } else {
            ++i;
        }
    }
    return found;
}

std::vector<stretch> steady_stretches(const stroke_frames& frames, const figure_settings& settings,
                                      double pixel_density) {
    const double max_residual_px = settings.steady_max_residual_cm * pixel_density;
    const double min_speed_px_ms = settings.steady_min_speed_cm_s * pixel_density / 1000.0;
    const auto fits = [&](const line_fit& fit, vec& velocity) {
        double residual = 0;
        return fit.solve(velocity, residual) && residual <= max_residual_px &&
               length(velocity) >= min_speed_px_ms;
    };
    const bool exact = exact_window::usable(frames);
    std::vector<stretch> found;
    if (frames.empty()) {
        return found;
    }
    exact_window window(frames);

    size_t i = 0;
    // The shortest long-enough stretch from a start never ends before the
    // one from an earlier start (times never decrease): its end walks on.
    size_t shortest_end = 0;
    while (i < frames.size()) {
        size_t j = std::max(shortest_end, i);
        while (j < frames.size() &&
               !long_enough(frames, i, j, settings.steady_min_ms, settings.steady_min_frames)) {
            ++j;
        }
        if (j == frames.size()) {
            break;  // no later start can be long enough either
        }
        shortest_end = j;
        if (exact) {
            window.move_to(i, j);
            if (window.certainly_fails(max_residual_px, min_speed_px_ms)) {
                ++i;
                continue;
            }
        }
        line_fit fit(frames[i]);
        for (size_t k = i; k <= j; ++k) {
            fit.add(frames[k]);
        }
        vec velocity;
        if (!fits(fit, velocity)) {
            ++i;
            continue;
        }
        while (j + 1 < frames.size()) {
            line_fit longer = fit;
            longer.add(frames[j + 1]);
            vec longer_velocity;
            if (!fits(longer, longer_velocity)) {
                break;
            }
            fit = longer;
            velocity = longer_velocity;
            ++j;
        }
        const double speed = length(velocity);
        found.push_back(stretch{i, j, (1.0 / speed) * velocity, speed});
        i = j + 1;
    }
    return found;
}

}  // namespace workbench
