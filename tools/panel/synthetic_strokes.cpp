/*
 * Simulates finger strokes on a modelled panel and writes them as text. A list of paths, each a
 * function from milliseconds to centimetres, is turned and placed on the panel, then stepped
 * through at report times, with the true position and the noisy, rounded report stored side by
 * side. Recorded human strokes become paths of the same kind. The recording is written from the
 * reports and the CSV from the true positions, on one time base. A single seeded generator feeds
 * all the randomness, so the number and order of draws are part of the result.
 */
#include "panel/synthetic_strokes.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

#include "panel/json_value.h"

namespace panel {

// Collects points from a down to the next up, then keeps or drops the stroke. Reading ends once
// `limit` strokes are kept, so a bad row after that point goes unnoticed. On a failure `out` still
// holds the strokes completed before it.
bool read_human_strokes(const std::string& text, double px_per_cm, size_t limit,
                        std::vector<human_path>& out, int& line, std::string& error) {
    out.clear();
    human_path open;
    bool in_stroke = false;
    double t0 = 0;
    size_t at = 0;
    line = 0;
    std::string row;
    while (out.size() < limit && next_line(text, at, row)) {
        ++line;
        if (row.empty()) {
            continue;
        }
        double field[6];
        const char* p = row.c_str();
        int got = 0;
        for (; got < 6; ++got) {
            char* stop = nullptr;
            field[got] = std::strtod(p, &stop);
            // The first five numbers must be followed by ';' and the sixth by ';' or the end. In
            // "1;2;3" the third number meets the end too early, so got stays 2 and the row is
            // refused.
            if (stop == p || (*stop != ';' && *stop != '\0') || (got < 5 && *stop != ';')) {
                break;
            }
            p = *stop == ';' ? stop + 1 : stop;
        }
        // One ';' after the sixth number passes, since p then stands on the terminator; text
        // beyond it doesn't.
        if (got != 6 || *p != '\0') {
            error = "expected six numbers separated by ';' (time, event time, x, y, size, action)";
            return false;
        }
        const int action = static_cast<int>(field[5]);
        const path_point point{field[1], field[2] / px_per_cm, field[3] / px_per_cm};
        // A down while a stroke is still open discards the unfinished one. Times count from this
        // event time, the second column, not the first.
        if (action == 0) {
            open.clear();
            in_stroke = true;
            t0 = field[1];
        }
        if (!in_stroke) {
            continue;
        }
        open.push_back(path_point{point.t_ms - t0, point.x_cm, point.y_cm});
        if (action == 1) {
            in_stroke = false;
            // human() searches the points by time, so a stroke whose times step back is dropped;
            // equal times are allowed.
            bool ordered = true;
            for (size_t i = 1; i < open.size(); ++i) {
                ordered = ordered && open[i].t_ms >= open[i - 1].t_ms;
            }
            if (ordered && open.size() >= 5 && open.back().t_ms >= 50) {
                out.push_back(open);
            }
        }
    }
    return true;
}

namespace {

// Uniform numbers from a generator whose sequence every platform shares.
class random_source {
public:
    explicit random_source(uint64_t seed) : engine_(seed) {}
    // The top 53 of 64 bits, as many as a double holds exactly, scaled by 2^-53 to [0, 1). The
    // standard library's distributions may differ between implementations, while the engine's
    // output is fixed by the standard.
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double normal() {
        const double u = 1 - uniform();  // in (0, 1]
        // Box-Muller: two uniform draws make one normal number, and u is kept off 0, where the
        // logarithm is infinite. The sine partner isn't kept, so each call takes two draws.
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * uniform());
    }

private:
    std::mt19937_64 engine_;
};

struct cm_point {
    double x = 0;
    double y = 0;
};

// A stroke's path: position in cm over ms from its start, for `duration`.
struct stroke_path {
    std::string kind;
    double duration_ms = 0;
    std::function<cm_point(double)> at;
    bool turnable = true;  // turned to a random direction on the panel
};

// Minimum-jerk progress from 0 to 1 over tau in [0, 1], held beyond.
double min_jerk(double tau) {
    // The polynomial holds only between 0 and 1, and hold, swipe and out_and_back run past that
    // and need the ends to stay put. Speed is zero at both ends; halfway, 0.125 * (10 - 7.5 + 1.5)
    // = 0.5.
    if (tau <= 0) {
        return 0;
    }
    if (tau >= 1) {
        return 1;
    }
    return tau * tau * tau * (10 - 15 * tau + 6 * tau * tau);
}

// With 10 mm, 200 ms and 700 ms the finger covers 1 cm in the first 200 ms, then rests until 900
// ms.
stroke_path hold(double distance_mm, double approach_ms, double hold_ms) {
    return {"hold", approach_ms + hold_ms, [=](double t) {
                return cm_point{distance_mm / 10 * min_jerk(t / approach_ms), 0};
            }};
}

// The extra 50 ms keep the finger resting at the end point before it lifts.
stroke_path swipe(double distance_mm, double duration_ms) {
    return {"swipe", duration_ms + 50, [=](double t) {
                return cm_point{distance_mm / 10 * min_jerk(t / duration_ms), 0};
            }};
}

stroke_path line(double speed_cm_s) {
    const double length_cm = std::min(speed_cm_s * 1.2, 6.0);
    const double duration = length_cm / speed_cm_s * 1000;
    return {"line", duration, [=](double t) { return cm_point{speed_cm_s * t / 1000, 0}; }};
}

// The circle touches the start point, so the path begins at (0, 0) like the others. The angle
// follows the minimum-jerk curve, so the finger starts and stops gently.
stroke_path arc(double radius_cm, double turns, double duration_ms) {
    return {"curve", duration_ms, [=](double t) {
                const double a = 2 * M_PI * turns * min_jerk(t / duration_ms);
                return cm_point{radius_cm * std::sin(a), radius_cm * (1 - std::cos(a))};
            }};
}

stroke_path wave(double speed_cm_s, double amplitude_cm, double duration_ms) {
    return {"curve", duration_ms, [=](double t) {
                return cm_point{speed_cm_s * t / 1000,
                                amplitude_cm * std::sin(2 * M_PI * t / duration_ms)};
            }};
}

// A sine starts at its top speed, so the finger is already moving at touch-down. 1.5 cm at 1 Hz
// for 2000 ms makes two full cycles, 1.5 cm to each side.
stroke_path back_and_forth(double amplitude_cm, double hz, double duration_ms) {
    return {"reversal", duration_ms, [=](double t) {
                return cm_point{amplitude_cm * std::sin(2 * M_PI * hz * t / 1000), 0};
            }};
}

stroke_path out_and_back(double distance_mm, double leg_ms) {
    return {"reversal", 2 * leg_ms, [=](double t) {
                // The second term stays 0 until the first leg ends, then takes the way back off
                // the full distance: at one and a half legs, 1 - 0.5 leaves half.
                const double out = min_jerk(t / leg_ms) - min_jerk((t - leg_ms) / leg_ms);
                return cm_point{distance_mm / 10 * out, 0};
            }};
}

// A minimum-jerk throw lifted at 60 % of its time, near its top speed.
stroke_path fling(double distance_mm, double duration_ms) {
    // At 0.6 of the time the progress is 0.216 * 3.16, about 0.68, so a 50 mm throw over 200 ms
    // lifts after 120 ms and some 34 mm.
    return {"fling", 0.6 * duration_ms, [=](double t) {
                return cm_point{distance_mm / 10 * min_jerk(t / duration_ms), 0};
            }};
}

// Linear interpolation between recorded points, relative to the first. The path must hold at least
// one point. It keeps the direction it was recorded in, as turnable is false.
stroke_path human(const human_path& p) {
    return {
        "human", p.back().t_ms,
        [p](double t) {
            // The first point later than t; the one before it is at or before t, and among equal
            // times it is the last.
            const auto after = std::upper_bound(
                p.begin(), p.end(), t, [](double v, const path_point& q) { return v < q.t_ms; });
            if (after == p.begin()) {
                return cm_point{p.front().x_cm - p.front().x_cm, p.front().y_cm - p.front().y_cm};
            }
            // Also reached when t equals the last point's time, as no point is later.
            if (after == p.end()) {
                return cm_point{p.back().x_cm - p.front().x_cm, p.back().y_cm - p.front().y_cm};
            }
            const path_point& b = *(after - 1);
            const path_point& a = *after;
            // Between points at 10 and 20 ms, t = 14 gives k = 0.4.
            const double k = a.t_ms > b.t_ms ? (t - b.t_ms) / (a.t_ms - b.t_ms) : 1;
            return cm_point{b.x_cm + k * (a.x_cm - b.x_cm) - p.front().x_cm,
                            b.y_cm + k * (a.y_cm - b.y_cm) - p.front().y_cm};
        },
        false};
}

// Draws are used up stroke by stroke in this order, so inserting a path changes the randomness of
// those after it. The human paths come last and leave the built-in strokes the same with or
// without them.
std::vector<stroke_path> programme(const std::vector<human_path>& humans) {
    std::vector<stroke_path> paths;
    // Distance in mm, approach in ms, rest in ms.
    const double holds[][3] = {{5, 150, 300}, {10, 200, 700}, {20, 300, 1200}, {30, 400, 2000}};
    for (const auto& h : holds) {
        paths.push_back(hold(h[0], h[1], h[2]));
    }
    const double swipes[][2] = {{5, 100}, {20, 250}, {50, 500}, {80, 800}};
    for (const auto& s : swipes) {
        paths.push_back(swipe(s[0], s[1]));
    }
    for (const double speed : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) {
        paths.push_back(line(speed));
    }
    paths.push_back(arc(1.5, 1.25, 1200));
    paths.push_back(wave(8, 0.8, 800));
    paths.push_back(back_and_forth(1.5, 1, 2000));
    paths.push_back(out_and_back(30, 300));
    const double flings[][2] = {{30, 150}, {50, 200}, {80, 250}};
    for (const auto& f : flings) {
        paths.push_back(fling(f[0], f[1]));
    }
    for (const human_path& h : humans) {
        paths.push_back(human(h));
    }
    return paths;
}

double finite_or(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

}  // namespace

// Needs a density and a median interval above 0. read_model checks both; a default model's median
// is NaN and doesn't qualify.
std::vector<simulated_stroke> simulate_strokes(const panel_model& model, uint64_t seed,
                                               const std::vector<human_path>& humans) {
    random_source random(seed);
    const double density = model.density_px_per_cm;
    const double median = model.interval_median_ms;
    // From the 5th to the 95th percentile a normal distribution spans 3.29 standard deviations: 7
    // and 9 ms give about 0.61 ms. With either one missing the reports come evenly spaced.
    const double spread =
        std::isfinite(model.interval_p5_ms) && std::isfinite(model.interval_p95_ms)
            ? std::max(0.0, (model.interval_p95_ms - model.interval_p5_ms) / 3.29)
            : 0;
    // The area strokes go in: the model's, or 7 x 14 cm when it is smaller than 4 cm.
    double x_lo = model.x_min, x_hi = model.x_max, y_lo = model.y_min, y_hi = model.y_max;
    if (x_hi - x_lo < 4 * density) {
        x_lo = 0;
        x_hi = 7 * density;
    }
    if (y_hi - y_lo < 4 * density) {
        y_lo = 0;
        y_hi = 14 * density;
    }
    // Without a still noise, the noise of the slowest movement measured, white.
    double moving_sigma = 0;
    // Takes the first usable band as the slowest, so the bands must be in order of rising speed.
    for (const moving_band& b : model.moving) {
        if (b.windows > 0 && std::isfinite(b.sigma)) {
            moving_sigma = b.sigma;
            break;
        }
    }
    const double sigma[2] = {finite_or(model.still_x.sigma, moving_sigma),
                             finite_or(model.still_y.sigma, moving_sigma)};
    // Staying below 1 in size keeps 1 - rho * rho above 0 for the square root below. NaN is
    // replaced first because std::clamp must not be given one.
    const double rho[2] = {std::clamp(finite_or(model.still_x.ar1, 0), -0.99, 0.99),
                           std::clamp(finite_or(model.still_y.ar1, 0), -0.99, 0.99)};
    // Coordinates are whole pixels and the step is a divisor below, so it is at least 1.
    const double step[2] = {std::max(1.0, finite_or(model.step_x, 1)),
                            std::max(1.0, finite_or(model.step_y, 1))};
    const double drop_rate = std::clamp(finite_or(model.drop_rate, 0), 0.0, 0.5);
    const double spike_rate = std::clamp(finite_or(model.spike_rate, 0), 0.0, 0.5);
    const double spike_size = finite_or(model.spike_amplitude_px, 0);

    std::vector<simulated_stroke> out;
    int64_t start_us = 1000 * 1000000LL;
    for (const stroke_path& path : programme(humans)) {
        // The path's reach, turned, to place it within the area: a turn at
        // random, another while it does not fit (up to 50 tries).
        double angle = 0, c = 1, s = 0;
        double lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
        // Captures c and s by reference, so it follows each new angle and, after the loop, uses
        // the last one tried.
        const auto turned = [&](cm_point p) {
            return cm_point{(c * p.x - s * p.y) * density, (s * p.x + c * p.y) * density};
        };
        for (int attempt = 0; attempt < 50; ++attempt) {
            angle = path.turnable ? random.uniform(0, 2 * M_PI) : 0;
            c = std::cos(angle);
            s = std::sin(angle);
            // The reach starts from 0 because each path starts at the origin.
            lo_x = hi_x = lo_y = hi_y = 0;
            for (int k = 0; k <= 200; ++k) {
                const cm_point p = turned(path.at(path.duration_ms * k / 200));
                lo_x = std::min(lo_x, p.x);
                hi_x = std::max(hi_x, p.x);
                lo_y = std::min(lo_y, p.y);
                hi_y = std::max(hi_y, p.y);
            }
            if (!path.turnable || (hi_x - lo_x <= x_hi - x_lo && hi_y - lo_y <= y_hi - y_lo)) {
                break;
            }
        }
        // Finds where the path's origin goes. A reach of -100 to 300 in an area of 0 to 1000
        // leaves 600 of room, so the origin falls between 100 and 700. A path too large for the
        // area is centred on it, without a draw.
        const auto place = [&](double lo, double hi, double area_lo, double area_hi) {
            const double room = (area_hi - area_lo) - (hi - lo);
            return room > 0 ? area_lo - lo + random.uniform(0, room)
                            : (area_lo + area_hi) / 2 - (lo + hi) / 2;
        };
        const double origin_x = place(lo_x, hi_x, x_lo, x_hi);
        const double origin_y = place(lo_y, hi_y, y_lo, y_hi);

        simulated_stroke stroke;
        stroke.kind = path.kind;
        // Starting at the full spread gives the first report the same noise level as the later
        // ones.
        double noise[2] = {sigma[0] * random.normal(), sigma[1] * random.normal()};
        int64_t t_us = start_us;
        for (bool first = true;; first = false) {
            const double t_ms = static_cast<double>(t_us - start_us) / 1000;
            if (t_ms > path.duration_ms) {
                break;
            }
            const cm_point p = turned(path.at(t_ms));
            true_sample truth{t_us, origin_x + p.x, origin_y + p.y};
            if (!first) {
                for (int a = 0; a < 2; ++a) {
                    // The weights keep the spread constant: with rho 0.6 and sigma 2 the variance
                    // is 0.36 * 4 + 0.64 * 4 = 4, again sigma squared.
                    noise[a] = rho[a] * noise[a] +
                               std::sqrt(1 - rho[a] * rho[a]) * sigma[a] * random.normal();
                }
            }
            // A spike is added to a copy, so it hits this report alone and isn't carried on by the
            // correlation.
            double offset_x = noise[0], offset_y = noise[1];
            if (spike_rate > 0 && random.uniform() < spike_rate) {
                const double direction = random.uniform(0, 2 * M_PI);
                offset_x += spike_size * std::cos(direction);
                offset_y += spike_size * std::sin(direction);
            }
            panel_report report;
            report.time_us = t_us;
            // Rounds to the nearest multiple of the step: with a step of 4, 10.3 becomes 12. The
            // truth stays unrounded.
            report.x = static_cast<int32_t>(step[0] * std::round((truth.x + offset_x) / step[0]));
            report.y = static_cast<int32_t>(step[1] * std::round((truth.y + offset_y) / step[1]));
            // The first report is always sent, so each stroke has a touch-down position. A dropped
            // one is still stored, with its truth.
            report.sent = first || !(drop_rate > 0 && random.uniform() < drop_rate);
            stroke.truth.push_back(truth);
            stroke.reports.push_back(report);
            // The floor keeps an unlucky draw from running time backwards: a median of 8 ms never
            // gives less than 2.4 ms.
            const double interval = std::max(0.3 * median, median + spread * random.normal());
            t_us += std::max<int64_t>(1, std::llround(interval * 1000));
        }
        // The lift falls where the next report would have come, just past the end of the path.
        stroke.lift_us = t_us;
        start_us = t_us + 400000;
        out.push_back(std::move(stroke));
    }
    return out;
}

namespace {

void event_line(std::string& out, int64_t t_us, const char* type, const char* code,
                const char* value) {
    char text[128];
    // Microseconds are padded with zeros because they are the decimals of the seconds: 1000008000
    // prints as 1000.008000.
    std::snprintf(text, sizeof text, "[%8" PRId64 ".%06" PRId64 "] %-12s %-20s %-20s\n",
                  t_us / 1000000, t_us % 1000000, type, code, value);
    out += text;
}

void value_line(std::string& out, int64_t t_us, const char* code, int32_t value) {
    char hex[16];
    // Through the unsigned cast a negative value prints in two's complement: -1, the id that ends
    // a contact, becomes ffffffff, and 270 becomes 0000010e.
    std::snprintf(hex, sizeof hex, "%08" PRIx32, static_cast<uint32_t>(value));
    event_line(out, t_us, "EV_ABS", code, hex);
}

}  // namespace

// `comment` must be a single line, since only its start gets the '#'.
std::string getevent_recording(const std::vector<simulated_stroke>& strokes,
                               const std::string& comment) {
    std::string out = "# " + comment + "\n";
    for (const simulated_stroke& s : strokes) {
        int32_t last_x = 0, last_y = 0;
        bool first = true;
        for (const panel_report& r : s.reports) {
            // Skipped before last_x and last_y are updated, so the next report is compared with
            // the last one sent, not with the dropped one.
            if (!r.sent) {
                continue;
            }
            if (first) {
                value_line(out, r.time_us, "ABS_MT_TRACKING_ID", 0);
                event_line(out, r.time_us, "EV_KEY", "BTN_TOUCH", "DOWN");
            }
            bool changed = false;
            // The first report writes both axes even when they are 0, the value last_x and last_y
            // start with.
            if (first || r.x != last_x) {
                value_line(out, r.time_us, "ABS_MT_POSITION_X", r.x);
                changed = true;
            }
            if (first || r.y != last_y) {
                value_line(out, r.time_us, "ABS_MT_POSITION_Y", r.y);
                changed = true;
            }
            if (changed) {
                event_line(out, r.time_us, "EV_SYN", "SYN_REPORT", "00000000");
            }
            last_x = r.x;
            last_y = r.y;
            first = false;
        }
        value_line(out, s.lift_us, "ABS_MT_TRACKING_ID", -1);
        event_line(out, s.lift_us, "EV_KEY", "BTN_TOUCH", "UP");
        event_line(out, s.lift_us, "EV_SYN", "SYN_REPORT", "00000000");
    }
    return out;
}

// Dropped reports have their rows here too, so the truth has no gaps where the recording does.
// usec is a column of its own and isn't padded: 1000.008 s gives "1000,8000".
std::string truth_csv(const std::vector<simulated_stroke>& strokes) {
    std::string out = "sec,usec,x,y\n";
    char row[96];
    for (const simulated_stroke& s : strokes) {
        for (const true_sample& t : s.truth) {
            std::snprintf(row, sizeof row, "%" PRId64 ",%" PRId64 ",%.4f,%.4f\n",
                          t.time_us / 1000000, t.time_us % 1000000, t.x, t.y);
            out += row;
        }
        out += "\n";
    }
    return out;
}

}  // namespace panel
