/*
 * Keeps integer sums of times, positions and their products over a moving window, and from them
 * works out how good a straight-line fit could be at best. Frames must pass usable() before an
 * exact_window is built on them, since its limits keep the sums from overflowing. move_to() then
 * brings the sums up to date by adding and removing single frames, and certainly_fails() reads
 * them for the current window. It widens each centred sum by a bound on the fit's rounding, so a
 * failure is reported only when even the most favourable values fail.
 */
#include "workbench/exact_fit_window.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace workbench {

bool exact_window::usable(const stroke_frames& frames) {
    // The constructor reads the first frame, so there must be one. The upper limit keeps the plain
    // 64-bit sums in range: 2^22 times of at most 2^40 µs add up to at most 2^62.
    if (frames.empty() || frames.size() > max_frames) {
        return false;
    }
    for (size_t k = 0; k < frames.size(); ++k) {
        const frame_point& f = frames[k];
        // Written as a negated test so that a NaN time is refused as well. Equal times may follow
        // each other, but a falling time may not: certainly_fails() takes last minus first as the
        // window's longest time distance.
        if (!(f.t_ms >= 0 && f.t_ms <= max_us / 1000.0) || (k > 0 && f.t_ms < frames[k - 1].t_ms)) {
            return false;
        }
        // The time must come back unchanged from whole microseconds: 12.345 ms gives 12345 and
        // passes, while a third of a millisecond gives 333, then 0.333, and is refused.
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

// Keeps a reference, so the frames must outlive this object and stay unchanged. The ranges cover
// the whole stroke and so bound the spread in any window, without a new search for its extremes at
// each move.
exact_window::exact_window(const stroke_frames& frames) : frames_(frames) {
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

// Neither end may move back: an earlier `first` or `last` would leave that end where it is. From
// [0, 5), move_to(2, 6) takes out frames 0 and 1 and adds 5 and 6, giving [2, 7).
void exact_window::move_to(size_t first, size_t last) {
    // The new window shares no frame with the old one, as on the first call, so the sums start
    // again from zero. Without this, the loop below would subtract frames that were never added.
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

// False means only that failure is not proven; the caller still has to make the fit.
bool exact_window::certainly_fails(double max_residual, double min_speed) const {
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
    // Moves the origin without visiting the frames, by Σ(t - t0)² = Σt² - 2·t0·Σt + n·t0². For
    // times 10 and 12 that is 244 - 440 + 200 = 4. The large terms cancel in integers, before
    // anything is rounded to long double.
    const long double s2t = (su2_ - wide::product(2 * t0, su_) + wide::product(n * t0, t0)).value();
    const long double s2x = (sx2_ - wide::product(2 * x0, sx_) + wide::product(n * x0, x0)).value();
    const long double s2y = (sy2_ - wide::product(2 * y0, sy_) + wide::product(n * y0, y0)).value();
    const long double sxt =
        (sxu_ - wide::product(t0, sx_) - wide::product(x0, su_) + wide::product(n * x0, t0))
            .value();
    const long double syt =
        (syu_ - wide::product(t0, sy_) - wide::product(y0, su_) + wide::product(n * y0, t0))
            .value();
    // The centred sums in ms and px, as the fit has them.
    const long double ctt = (s2t - s1t * s1t / nn) / 1e6L;
    // One factor of time gives one division by 1000, two give 1e6; the sums of positions alone
    // need none.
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
    // The bounds below leave out higher powers of g, so they hold only while g is small.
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
    // The centred sum is Σt² - (Σt)²/n, and Σt is at most n·span, so an error in Σt enters about
    // 2·span times. The last term covers the rounding of the final steps; the mixed and position
    // sums below follow the same pattern.
    const long double e_tt =
        4 * (e_stt + 2 * span * e_st + e_st * e_st / nn + 4 * u * nn * span * span);
    const long double e_xt =
        4 * (e_sxt + span * e_sx + rx * e_st + e_st * e_sx / nn + 4 * u * nn * rx * span);
    const long double e_yt =
        4 * (e_syt + span * e_sy + ry * e_st + e_st * e_sy / nn + 4 * u * nn * ry * span);
    const long double e_xx = 4 * (e_sxx + 2 * rx * e_sx + e_sx * e_sx / nn + 4 * u * nn * rx * rx);
    const long double e_yy = 4 * (e_syy + 2 * ry * e_sy + e_sy * e_sy / nn + 4 * u * nn * ry * ry);

    // The smallest divisor the fit could have gives the highest speed it could find.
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
    // The least squares left over are cxx - cxt²/ctt, here with the largest share the line could
    // explain. Positions 0, 2, 2 at 0, 1, 2 ms give, before the bounds, 8/3 - 2 = 2/3 at a speed
    // of 1 px/ms, so an RMS of about 0.47 px.
    const long double rest_x = cxx - e_xx - vx_high * (std::fabs(cxt) + e_xt);
    const long double rest_y = cyy - e_yy - vy_high * (std::fabs(cyt) + e_yt);
    // Each axis is held at zero by itself, so that a negative lower bound on one cannot hide a
    // real residual on the other.
    const long double residual_low = std::max(0.0L, rest_x) + std::max(0.0L, rest_y);
    const long double rms_low = std::sqrt(residual_low / nn) * (1 - 8 * u);
    return rms_low > static_cast<long double>(max_residual) * (1 + 8 * u);
}

// Works the terms out afresh from the frame, so removing it subtracts exactly what adding it put
// in, and no error builds up as the window moves.
void exact_window::take(size_t k, int sign) {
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

}  // namespace workbench
