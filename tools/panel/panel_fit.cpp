#include "panel/panel_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <numeric>

namespace panel {
namespace {

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return not_measured;
    }
    size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    rank = std::max<size_t>(rank, 1);
    return sorted[std::min(rank, sorted.size()) - 1];
}

// A stroke laid on the grid of report times: one value per report, a
// missing report holding the value before it.
struct grid_point {
    double x = 0;
    double y = 0;
    bool filled = false;  // no report came here: the value is held
};
using grid = std::vector<grid_point>;

// Centred indices of n reports: the trend terms of each stretch.
std::vector<double> centred(size_t n) {
    std::vector<double> c(n);
    for (size_t i = 0; i < n; ++i) {
        c[i] = static_cast<double>(i) - (static_cast<double>(n) - 1) / 2;
    }
    return c;
}

// The expected sums of e(i)^2 and e(i)e(i+1) over the residuals of a
// straight-line fit to n reports of unit-variance AR(1) noise of
// correlation rho (t0, t1), and of unit white noise (w0, w1).
struct expected_sums {
    double t0 = 0, t1 = 0, w0 = 0, w1 = 0;
};

expected_sums expected(size_t n, double rho) {
    const std::vector<double> c = centred(n);
    double q = 0, c1 = 0;
    for (size_t i = 0; i < n; ++i) {
        q += c[i] * c[i];
        if (i + 1 < n) {
            c1 += c[i] * c[i + 1];
        }
    }
    // u = R 1 and v = R c, R(i,j) = rho^|i-j|, in two sweeps each.
    std::vector<double> left_u(n), right_u(n), left_v(n), right_v(n);
    for (size_t i = 0; i < n; ++i) {
        left_u[i] = 1 + (i > 0 ? rho * left_u[i - 1] : 0);
        left_v[i] = c[i] + (i > 0 ? rho * left_v[i - 1] : 0);
    }
    for (size_t k = n; k-- > 0;) {
        right_u[k] = 1 + (k + 1 < n ? rho * right_u[k + 1] : 0);
        right_v[k] = c[k] + (k + 1 < n ? rho * right_v[k + 1] : 0);
    }
    std::vector<double> u(n), v(n);
    double a = 0, b = 0;
    for (size_t i = 0; i < n; ++i) {
        u[i] = left_u[i] + right_u[i] - 1;
        v[i] = left_v[i] + right_v[i] - c[i];
        a += u[i];
        b += c[i] * v[i];
    }
    const double nn = static_cast<double>(n);
    expected_sums e;
    e.t0 = nn - (a / nn + b / q);
    double hr = 0, rh = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        hr += u[i + 1] / nn + c[i] * v[i + 1] / q;
        rh += u[i] / nn + v[i] * c[i + 1] / q;
    }
    e.t1 = (nn - 1) * rho - hr - rh + (nn - 1) * a / (nn * nn) + b * c1 / (q * q);
    e.w0 = nn - 2;
    e.w1 = -((nn - 1) / nn + c1 / q);
    return e;
}

// Least-squares line through the values of one axis; the residuals.
void line_residuals(const std::vector<double>& y, std::vector<double>& e) {
    const size_t n = y.size();
    const std::vector<double> c = centred(n);
    double mean = 0, cy = 0, q = 0;
    for (size_t i = 0; i < n; ++i) {
        mean += y[i];
        cy += c[i] * y[i];
        q += c[i] * c[i];
    }
    mean /= static_cast<double>(n);
    const double slope = q > 0 ? cy / q : 0;
    e.resize(n);
    for (size_t i = 0; i < n; ++i) {
        e[i] = y[i] - mean - slope * c[i];
    }
}

// The strokes on the grid of the median interval; a gap of more than five
// reports starts a new piece.
std::vector<grid> to_grids(const std::vector<raw_stroke>& strokes, double median, size_t& reports) {
    std::vector<grid> grids;
    for (const raw_stroke& s : strokes) {
        grid g;
        for (size_t i = 0; i < s.size(); ++i) {
            const grid_point p{s[i].x, s[i].y, false};
            if (i == 0) {
                g.push_back(p);
                continue;
            }
            const double k = std::round((s[i].t_ms - s[i - 1].t_ms) / median);
            if (k < 1) {
                g.back() = p;  // two reports in one interval: the later stands
                continue;
            }
            if (k > 5) {
                grids.push_back(std::move(g));
                g.clear();
                g.push_back(p);
                continue;
            }
            for (int hold = 1; hold < static_cast<int>(k); ++hold) {
                grid_point held = g.back();
                held.filled = true;
                g.push_back(held);
            }
            g.push_back(p);
        }
        grids.push_back(std::move(g));
    }
    for (const grid& g : grids) {
        reports += g.size();
    }
    return grids;
}

// The reports missing in gaps of two to five intervals across which the
// finger moved more than its noise and three steps could: a resting
// finger's unchanged reports send nothing, which is no drop.
size_t count_drops(const std::vector<raw_stroke>& strokes, double median, double limit_x,
                   double limit_y) {
    size_t drops = 0;
    for (const raw_stroke& s : strokes) {
        for (size_t i = 1; i < s.size(); ++i) {
            const double k = std::round((s[i].t_ms - s[i - 1].t_ms) / median);
            if (k >= 2 && k <= 5 &&
                (std::fabs(s[i].x - s[i - 1].x) > limit_x ||
                 std::fabs(s[i].y - s[i - 1].y) > limit_y)) {
                drops += static_cast<size_t>(k) - 1;
            }
        }
    }
    return drops;
}

int64_t gcd(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The coordinate step of one axis: the greatest common divisor of its
// changes from report to report (1 when it never changes).
double step_of(const std::vector<raw_stroke>& strokes, bool x_axis) {
    int64_t g = 0;
    for (const raw_stroke& s : strokes) {
        for (size_t i = 1; i < s.size(); ++i) {
            const double d = x_axis ? s[i].x - s[i - 1].x : s[i].y - s[i - 1].y;
            const int64_t change = std::llabs(static_cast<long long>(std::llround(d)));
            if (change != 0) {
                g = gcd(change, g);
            }
        }
    }
    return g == 0 ? 1.0 : static_cast<double>(g);
}

// A window's straight-line fit: speed (px per report) and residual spread.
struct window_fit {
    double speed = 0;
    double noise = 0;
    double bend = 0;  // the larger axis's parabola term over its standard error
};

window_fit fit_window(const grid& g, size_t from, size_t n) {
    const std::vector<double> c = centred(n);
    double q = 0, mx = 0, my = 0, cx = 0, cy = 0;
    for (size_t i = 0; i < n; ++i) {
        q += c[i] * c[i];
        mx += g[from + i].x;
        my += g[from + i].y;
        cx += c[i] * g[from + i].x;
        cy += c[i] * g[from + i].y;
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    const double bx = cx / q, by = cy / q;
    double rx = 0, ry = 0;
    for (size_t i = 0; i < n; ++i) {
        const double ex = g[from + i].x - mx - bx * c[i];
        const double ey = g[from + i].y - my - by * c[i];
        rx += ex * ex;
        ry += ey * ey;
    }
    window_fit f;
    f.speed = std::hypot(bx, by);
    f.noise = std::sqrt((rx + ry) / (2 * (static_cast<double>(n) - 2)));
    // A finger turning back within the window (slow on average, but not
    // resting) bends its path: the parabola term of each axis against the
    // spread of that axis around its line.
    double mean_sq = q / static_cast<double>(n), q2 = 0, px = 0, py = 0;
    for (size_t i = 0; i < n; ++i) {
        const double k = c[i] * c[i] - mean_sq;
        q2 += k * k;
        px += k * g[from + i].x;
        py += k * g[from + i].y;
    }
    const double dof = static_cast<double>(n) - 2;
    const double sx = std::sqrt(rx / dof), sy = std::sqrt(ry / dof);
    const auto bend = [&](double p, double spread) {
        return spread > 0 ? std::fabs(p / q2) / (spread / std::sqrt(q2)) : 0;
    };
    f.bend = std::max(bend(px, sx), bend(py, sy));
    return f;
}

}  // namespace

const size_t min_still_frames = 60;

axis_noise solve_ar1(const std::vector<size_t>& lengths, double s0, double s1, double white) {
    axis_noise out;
    if (lengths.empty()) {
        return out;
    }
    std::map<size_t, size_t> count;
    for (const size_t n : lengths) {
        ++count[n];
    }
    const auto totals = [&](double rho) {
        expected_sums sum;
        for (const auto& [n, k] : count) {
            const expected_sums e = expected(n, rho);
            const double kk = static_cast<double>(k);
            sum.t0 += kk * e.t0;
            sum.t1 += kk * e.t1;
            sum.w0 += kk * e.w0;
            sum.w1 += kk * e.w1;
        }
        return sum;
    };
    const expected_sums at0 = totals(0);
    if (s0 - white * at0.w0 <= 0) {
        // No more spread than the rounding to the step gives.
        out.sigma = 0;
        out.ar1 = 0;
        return out;
    }
    // The mismatch of the lag-1 sum for a correlation rho, with the spread
    // that rho gives the lag-0 sum; it grows with rho.
    const auto mismatch = [&](double rho, double& variance) {
        const expected_sums e = totals(rho);
        variance = std::max(0.0, (s0 - white * e.w0) / e.t0);
        return variance * e.t1 + white * e.w1 - s1;
    };
    double lo = -0.9, hi = 0.9, variance = 0;
    if (mismatch(lo, variance) >= 0) {
        hi = lo;
    } else if (mismatch(hi, variance) <= 0) {
        lo = hi;
    } else {
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (mismatch(mid, variance) < 0 ? lo : hi) = mid;
        }
    }
    const double rho = (lo + hi) / 2;
    mismatch(rho, variance);
    out.sigma = std::sqrt(variance);
    out.ar1 = rho;
    return out;
}

panel_model fit_panel(const std::vector<raw_stroke>& strokes, double density,
                      const std::string& density_source) {
    panel_model m;
    m.density_px_per_cm = density;
    m.density_source = density_source;

    // Area and coordinate step.
    bool any = false;
    for (const raw_stroke& s : strokes) {
        for (const raw_frame& f : s) {
            if (!any) {
                m.x_min = m.x_max = f.x;
                m.y_min = m.y_max = f.y;
                any = true;
            }
            m.x_min = std::min(m.x_min, f.x);
            m.x_max = std::max(m.x_max, f.x);
            m.y_min = std::min(m.y_min, f.y);
            m.y_max = std::max(m.y_max, f.y);
        }
    }
    m.step_x = step_of(strokes, true);
    m.step_y = step_of(strokes, false);

    // Report intervals: the median of all; p5 and p95 of those within half
    // an interval of it (a longer one is a missing report).
    std::vector<double> intervals;
    for (const raw_stroke& s : strokes) {
        for (size_t i = 1; i < s.size(); ++i) {
            const double dt = s[i].t_ms - s[i - 1].t_ms;
            if (dt > 0) {
                intervals.push_back(dt);
            }
        }
    }
    std::sort(intervals.begin(), intervals.end());
    m.intervals = intervals.size();
    if (intervals.empty()) {
        return m;
    }
    const double median = percentile(intervals, 50);
    m.interval_median_ms = median;
    std::vector<double> regular;
    for (const double dt : intervals) {
        if (dt < 1.5 * median) {
            regular.push_back(dt);
        }
    }
    m.interval_p5_ms = percentile(regular, 5);
    m.interval_p95_ms = percentile(regular, 95);

    size_t reports = 0;
    const std::vector<grid> grids = to_grids(strokes, median, reports);

    // Still stretches: runs of reports covered by windows of 150 ms whose
    // fitted line barely moves, against the calmest quarter of the windows.
    const size_t w = std::max<size_t>(8, static_cast<size_t>(std::ceil(150 / median)));
    std::vector<std::vector<window_fit>> fits(grids.size());
    std::vector<double> noises;
    for (size_t k = 0; k < grids.size(); ++k) {
        for (size_t i = 0; i + w <= grids[k].size(); ++i) {
            fits[k].push_back(fit_window(grids[k], i, w));
            noises.push_back(fits[k].back().noise);
        }
    }
    std::sort(noises.begin(), noises.end());
    const std::vector<double> cw = centred(w);
    double q = 0;
    for (const double c : cw) {
        q += c * c;
    }
    // The speed a resting finger's noise may give a window's line (six
    // standard errors of its slope), at least 0.5 cm/s; then the spread of
    // the windows slower than that, against which a window must be calm.
    const double speed_limit =
        std::max(0.5 * density / 1000 * median, 6 * percentile(noises, 25) / std::sqrt(q));
    std::vector<double> slow;
    for (const std::vector<window_fit>& piece : fits) {
        for (const window_fit& f : piece) {
            if (f.speed <= speed_limit) {
                slow.push_back(f.noise);
            }
        }
    }
    std::sort(slow.begin(), slow.end());
    const double calm = percentile(slow, 50);
    const double white_x = m.step_x * m.step_x / 12, white_y = m.step_y * m.step_y / 12;
    std::vector<size_t> lengths;
    double s0x = 0, s1x = 0, s0y = 0, s1y = 0;
    double window_sum = 0, window_dof = 0;
    std::vector<std::vector<double>> stretches_x, stretches_y;
    const size_t min_length = std::max(w, static_cast<size_t>(std::ceil(100 / median)) + 1);
    for (size_t k = 0; k < grids.size() && !slow.empty(); ++k) {
        std::vector<bool> still(grids[k].size(), false);
        for (size_t i = 0; i < fits[k].size(); ++i) {
            if (fits[k][i].speed <= speed_limit && fits[k][i].noise <= 2 * calm &&
                fits[k][i].bend <= 6) {
                std::fill(still.begin() + static_cast<long>(i),
                          still.begin() + static_cast<long>(i + w), true);
            }
        }
        size_t i = 0;
        while (i < still.size()) {
            if (!still[i]) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < still.size() && still[end]) {
                ++end;
            }
            // Two reports off each end, where the approach may still creep.
            size_t from = i + 2, to = end >= 2 ? end - 2 : 0;
            i = end;
            while (to > from && to - from >= min_length) {
                const size_t n = std::min<size_t>(to - from, 512);
                const size_t piece = to - from - n < min_length ? to - from : n;
                std::vector<double> x(piece), y(piece), ex, ey;
                for (size_t j = 0; j < piece; ++j) {
                    x[j] = grids[k][from + j].x;
                    y[j] = grids[k][from + j].y;
                }
                line_residuals(x, ex);
                line_residuals(y, ey);
                for (size_t j = 0; j < piece; ++j) {
                    s0x += ex[j] * ex[j];
                    s0y += ey[j] * ey[j];
                    if (j + 1 < piece) {
                        s1x += ex[j] * ex[j + 1];
                        s1y += ey[j] * ey[j + 1];
                    }
                }
                // The spread within windows of the detection's length, which
                // does not depend on how long the stretches are.
                for (size_t at = 0; at + w <= piece; at += w) {
                    std::vector<double> wx(x.begin() + static_cast<long>(at),
                                           x.begin() + static_cast<long>(at + w));
                    std::vector<double> wy(y.begin() + static_cast<long>(at),
                                           y.begin() + static_cast<long>(at + w));
                    std::vector<double> rx, ry;
                    line_residuals(wx, rx);
                    line_residuals(wy, ry);
                    for (size_t j = 0; j < w; ++j) {
                        window_sum += rx[j] * rx[j] + ry[j] * ry[j];
                    }
                    window_dof += static_cast<double>(w) - 2;
                }
                lengths.push_back(piece);
                stretches_x.push_back(std::move(ex));
                stretches_y.push_back(std::move(ey));
                m.still_frames += piece;
                m.still_duration_ms += static_cast<double>(piece - 1) * median;
                from += piece;
            }
        }
    }
    m.still_stretches = lengths.size();
    // Fewer reports at rest than this tell the lag-1 correlation, and with
    // it the spread, too loosely: the still noise is then not measured.
    if (m.still_frames >= min_still_frames) {
        m.still_x = solve_ar1(lengths, s0x, s1x, white_x);
        m.still_y = solve_ar1(lengths, s0y, s1y, white_y);
        double dof = 0;
        for (const size_t n : lengths) {
            dof += static_cast<double>(n) - 2;
        }
        m.still_spread_px = window_dof > 0 ? std::sqrt(window_sum / window_dof) : not_measured;
        // Spikes: residuals beyond six times the axis's spread and a step.
        const double rms_x = std::sqrt(s0x / dof), rms_y = std::sqrt(s0y / dof);
        size_t spikes = 0;
        double amplitude = 0;
        for (size_t k = 0; k < stretches_x.size(); ++k) {
            for (size_t j = 0; j < stretches_x[k].size(); ++j) {
                const double ex = stretches_x[k][j], ey = stretches_y[k][j];
                if (std::fabs(ex) > 6 * rms_x + m.step_x || std::fabs(ey) > 6 * rms_y + m.step_y) {
                    ++spikes;
                    amplitude += std::hypot(ex, ey);
                }
            }
        }
        m.spike_rate = static_cast<double>(spikes) / static_cast<double>(m.still_frames);
        m.spike_amplitude_px = spikes > 0 ? amplitude / static_cast<double>(spikes) : not_measured;
    }

    const double noise_x = std::isfinite(m.still_x.sigma) ? m.still_x.sigma : 0;
    const double noise_y = std::isfinite(m.still_y.sigma) ? m.still_y.sigma : 0;
    m.drops = count_drops(strokes, median, std::max(3 * m.step_x, 6 * noise_x),
                          std::max(3 * m.step_y, 6 * noise_y));
    m.drop_rate = reports > 0 ? static_cast<double>(m.drops) / static_cast<double>(reports) : 0;

    // Moving: windows of 100 ms without a missing report, a parabola per
    // axis; the residual spread by the speed at the window's middle.
    const double edges[] = {2, 5, 10, 20, 50, INFINITY};
    std::vector<double> band_sum(5, 0);
    std::vector<size_t> band_count(5, 0);
    const size_t w2 = std::max<size_t>(7, static_cast<size_t>(std::ceil(100 / median)));
    const std::vector<double> c2 = centred(w2);
    double q1 = 0, mean_sq = 0;
    for (const double c : c2) {
        q1 += c * c;
        mean_sq += c * c;
    }
    mean_sq /= static_cast<double>(w2);
    double q2 = 0;
    for (const double c : c2) {
        q2 += (c * c - mean_sq) * (c * c - mean_sq);
    }
    for (const grid& g : grids) {
        for (size_t from = 0; from + w2 <= g.size(); from += w2) {
            bool whole = true;
            for (size_t j = 0; j < w2; ++j) {
                whole = whole && !g[from + j].filled;
            }
            if (!whole) {
                continue;
            }
            double residual = 0, speed_sq = 0;
            for (int axis = 0; axis < 2; ++axis) {
                double mean = 0, b1 = 0, b2 = 0;
                for (size_t j = 0; j < w2; ++j) {
                    const double v = axis == 0 ? g[from + j].x : g[from + j].y;
                    mean += v;
                    b1 += c2[j] * v;
                    b2 += (c2[j] * c2[j] - mean_sq) * v;
                }
                mean /= static_cast<double>(w2);
                b1 /= q1;
                b2 /= q2;
                speed_sq += b1 * b1;
                for (size_t j = 0; j < w2; ++j) {
                    const double v = axis == 0 ? g[from + j].x : g[from + j].y;
                    const double e = v - mean - b1 * c2[j] - b2 * (c2[j] * c2[j] - mean_sq);
                    residual += e * e;
                }
            }
            const double speed_cm_s = std::sqrt(speed_sq) / median * 1000 / density;
            for (size_t b = 0; b < 5; ++b) {
                if (speed_cm_s >= edges[b] && speed_cm_s < edges[b + 1]) {
                    band_sum[b] += residual / (2 * (static_cast<double>(w2) - 3));
                    ++band_count[b];
                }
            }
        }
    }
    for (size_t b = 0; b < 5; ++b) {
        moving_band band;
        band.low_cm_s = edges[b];
        band.high_cm_s = edges[b + 1];
        band.windows = band_count[b];
        band.sigma = band_count[b] > 0 ? std::sqrt(band_sum[b] / static_cast<double>(band_count[b]))
                                       : not_measured;
        m.moving.push_back(band);
    }
    return m;
}

}  // namespace panel
