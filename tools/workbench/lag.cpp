#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "workbench/figure_accumulators.h"
#include "workbench/figure_table.h"
#include "workbench/figures.h"
#include "workbench/spill_file.h"
#include "workbench/stretches.h"

namespace workbench {
namespace {

// The search looks at every 40th shift, then every 10th around the best of
// those, then every shift around the best of those.
constexpr size_t strides[] = {40, 10, 1};

}  // namespace

// The search measures, for each shift of the grid it needs, the mean
// squared distance between the output and the raw path shifted by it (the
// raw point that much earlier) over the steady frames of every stroke. It
// goes coarse to fine (see strides), then walks on while a neighbour of
// the best is better still; then a parabola through the best and its
// neighbours. On
// an error curve with one valley this finds the grid's own minimum (the
// first, where several are equal) with a fraction of the work; each sum
// adds the same terms in the same order as a search of every shift.
lag_search::lag_search(const figure_settings& settings, double pixel_density, bool keep_parts)
    : settings_(settings), pixel_density_(pixel_density) {
    if (keep_parts) {
        parts_file_.reset(spill_file());
    }
    const long steps =
        std::lround((settings.lag_max_shift_ms - settings.lag_min_shift_ms) / settings.lag_step_ms);
    points_ = static_cast<size_t>(steps) + 1;
    sum_.assign(points_, 0);
    n_.assign(points_, 0);
    known_.assign(points_, false);
    size_t ignored = 0;
    settle(ignored);  // the first level's shifts
    // The first pass goes along the run as it is written, with time to
    // spare: it measures the second level's shifts around each shift of
    // the first level too, which saves the pass over the whole run that
    // the second level would take.
    for (size_t best : level_points(0, 0)) {
        for (size_t k : level_points(1, best)) {
            if (!known_[k]) {
                wanted_.push_back(k);
            }
        }
    }
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
}

std::vector<size_t> lag_search::level_points(size_t level, size_t best) const {
    // Every `stride`-th shift within one stride of the level above on
    // either side of its best (the first level: the whole grid, with its
    // last shift).
    const size_t stride = strides[level];
    const size_t reach = level == 0 ? points_ : strides[level - 1];
    const size_t low = best > reach ? best - reach : 0;
    const size_t high = std::min(points_ - 1, best + reach);
    std::vector<size_t> points;
    for (size_t k = level == 0 ? 0 : low + (best - low) % stride; k <= high; k += stride) {
        points.push_back(k);
    }
    if (level == 0 && points.back() != points_ - 1) {
        points.push_back(points_ - 1);
    }
    return points;
}

double lag_search::shift_of(size_t k) const {
    return settings_.lag_min_shift_ms + static_cast<double>(k) * settings_.lag_step_ms;
}

void lag_search::add(const stroke_frames& frames) {
    // The first pass finds the parts' steady stretches and keeps them; a
    // later pass, over the same parts in the same order, takes them back.
    std::vector<stretch> found;
    const stretch* steady_begin = nullptr;
    const stretch* steady_end = nullptr;
    const size_t part = part_++;
    if (first_pass_ || part >= kept_frames_.size() || kept_frames_[part] != frames.size()) {
        found = steady_stretches(frames, settings_, pixel_density_);
        steady_begin = found.data();
        steady_end = found.data() + found.size();
        if (first_pass_) {
            kept_from_.push_back(kept_.size());
            kept_frames_.push_back(frames.size());
            kept_.insert(kept_.end(), found.begin(), found.end());
            if (!found.empty()) {
                keep(part, frames);
            }
        }
    } else {
        const size_t end = part + 1 < kept_from_.size() ? kept_from_[part + 1] : kept_.size();
        steady_begin = kept_.data() + kept_from_[part];
        steady_end = kept_.data() + end;
    }
    struct stretches_view {
        const stretch* b;
        const stretch* e;
        const stretch* begin() const { return b; }
        const stretch* end() const { return e; }
    };
    const stretches_view steady{steady_begin, steady_end};
    if (first_pass_) {
        for (const stretch& st : steady) {
            ++l_.stretches;
            l_.frames += st.last - st.first + 1;
            l_.duration_ms += frames[st.last].t_ms - frames[st.first].t_ms;
            for (size_t i = st.first; i <= st.last; ++i) {
                trailing_sum_ += dot(frames[i].raw - frames[i].output, st.direction);
            }
        }
    }
    if (wanted_.empty() || frames.empty()) {
        return;
    }
    // Shift by shift, each sum taking its terms in the order of the frames,
    // as a search of every shift adds them. Along the frames the shifted
    // time rises, so the first frame later than it (raw_at's, to the bit)
    // is found walking forward from where the previous frame left it.
    const double front = frames.front().t_ms;
    const double back = frames.back().t_ms;
    const frame_point* const f = frames.data();
    for (size_t k : wanted_) {
        const double shift = shift_of(k);
        double sum = sum_[k];
        double n = n_[k];
        size_t after = 1;
        for (const stretch& st : steady) {
            for (size_t i = st.first; i <= st.last; ++i) {
                const double t = f[i].t_ms - shift;
                vec raw;
                if (t <= front) {
                    raw = f[0].raw;
                } else if (t >= back) {
                    raw = frames.back().raw;
                } else {
                    while (f[after].t_ms <= t) {  // ends before the last frame
                        ++after;
                    }
                    raw = raw_between(frames, after, t);
                }
                const vec d = f[i].output - raw;
                sum += dot(d, d);
                n += 1;
            }
        }
        sum_[k] = sum;
        n_[k] = n;
    }
}

bool lag_search::settle(size_t& best) {
    wanted_.clear();
    const auto error = [&](size_t k) { return sum_[k] / n_[k]; };
    const auto need = [&](size_t from, size_t to) {  // both included
        for (size_t k = from; k <= to; ++k) {
            if (!known_[k]) {
                wanted_.push_back(k);
            }
        }
    };
    // Each level looks at its points around the best of the level above
    // and keeps the first smallest.
    best = 0;
    for (size_t level = 0; level < sizeof strides / sizeof strides[0]; ++level) {
        const std::vector<size_t> points = level_points(level, best);
        for (size_t k : points) {
            if (!known_[k]) {
                wanted_.push_back(k);
            }
        }
        if (!wanted_.empty()) {
            return false;
        }
        best = points.front();
        for (size_t k : points) {
            if (error(k) < error(best)) {
                best = k;
            }
        }
    }
    // Equal errors: the earlier shift wins, as in a search of every shift.
    while (best > 0) {
        if (!known_[best - 1]) {
            need(best > strides[1] ? best - strides[1] : 0, best - 1);
            return false;
        }
        if (!(error(best - 1) <= error(best))) {
            break;
        }
        --best;
    }
    while (best + 1 < points_) {
        if (!known_[best + 1]) {
            need(best + 1, std::min(points_ - 1, best + strides[1]));
            return false;
        }
        if (!(error(best + 1) < error(best))) {
            break;
        }
        ++best;
    }
    return true;
}

namespace {

// A kept stroke: its place among the first pass's parts and its frame
// count, then per frame the time and the raw and output positions, which
// are whole pixels (a stroke whose are not is not kept: the caller then
// makes the passes).
struct kept_frame {
    double t_ms;
    int32_t raw_x, raw_y, output_x, output_y;
};

bool whole_pixel(double v, int32_t& out) {
    if (!(v >= -2147483648.0 && v <= 2147483647.0) || (v == 0 && std::signbit(v))) {
        return false;
    }
    out = static_cast<int32_t>(v);
    return static_cast<double>(out) == v;
}

}  // namespace

void lag_search::keep(size_t part, const stroke_frames& frames) {
    if (!parts_file_) {
        return;
    }
    std::vector<kept_frame> kept(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const frame_point& f = frames[i];
        kept_frame& k = kept[i];
        k.t_ms = f.t_ms;
        if (!whole_pixel(f.raw.x, k.raw_x) || !whole_pixel(f.raw.y, k.raw_y) ||
            !whole_pixel(f.output.x, k.output_x) || !whole_pixel(f.output.y, k.output_y)) {
            parts_file_.reset();
            return;
        }
    }
    const uint64_t head[2] = {part, frames.size()};
    if (std::fwrite(head, sizeof head, 1, parts_file_.get()) != 1 ||
        std::fwrite(kept.data(), sizeof(kept_frame), kept.size(), parts_file_.get()) !=
            kept.size()) {
        parts_file_.reset();  // the caller makes the passes
    }
}

bool lag_search::pass_over_kept() {
    std::FILE* file = parts_file_.get();
    if (std::fflush(file) != 0 || fseeko(file, 0, SEEK_SET) != 0) {
        return false;
    }
    stroke_frames frames;
    std::vector<kept_frame> kept;
    for (;;) {
        uint64_t head[2];
        const size_t got = std::fread(head, sizeof head[0], 2, file);
        if (got == 0 && std::feof(file)) {
            break;
        }
        if (got != 2 || head[0] >= kept_frames_.size() || head[1] != kept_frames_[head[0]]) {
            return false;
        }
        const size_t count = static_cast<size_t>(head[1]);
        kept.resize(count);
        if (std::fread(kept.data(), sizeof(kept_frame), count, file) != count) {
            return false;
        }
        frames.resize(count);
        for (size_t i = 0; i < count; ++i) {
            frames[i].t_ms = kept[i].t_ms;
            frames[i].raw = {static_cast<double>(kept[i].raw_x),
                             static_cast<double>(kept[i].raw_y)};
            frames[i].output = {static_cast<double>(kept[i].output_x),
                                static_cast<double>(kept[i].output_y)};
        }
        part_ = static_cast<size_t>(head[0]);
        add(frames);
    }
    return true;
}

bool lag_search::end_pass() {
    bool again = settle_pass();
    if (!again || !parts_file_) {
        return again;
    }
    while (again) {
        if (!pass_over_kept()) {
            replay_failed_ = true;
            return false;
        }
        again = settle_pass();
    }
    return false;
}

bool lag_search::settle_pass() {
    for (size_t k : wanted_) {
        known_[k] = true;
    }
    wanted_.clear();
    part_ = 0;
    if (first_pass_) {
        first_pass_ = false;
        if (l_.frames == 0) {
            return false;
        }
        l_.trailing_px = trailing_sum_ / static_cast<double>(l_.frames);
    }
    size_t best = 0;
    if (!settle(best)) {
        return true;
    }
    const auto error = [&](size_t k) { return sum_[k] / n_[k]; };
    const double step = settings_.lag_step_ms;
    double shift = shift_of(best);
    if (best > 0 && best + 1 < points_) {
        const double before = error(best - 1);
        const double after = error(best + 1);
        const double curvature = before - 2 * error(best) + after;
        if (curvature > 0) {
            shift += step * (before - after) / (2 * curvature);
        }
    }
    l_.shift_ms = shift;
    return false;
}

lag_figures lag(const std::vector<stroke_frames>& strokes, const figure_settings& settings,
                double pixel_density) {
    lag_search search(settings, pixel_density);
    do {
        for (const stroke_frames& frames : strokes) {
            search.add(frames);
        }
    } while (search.end_pass());
    return search.result();
}

namespace {

class lag_gatherer : public figure_gatherer {
public:
    explicit lag_gatherer(const figure_context& c)
        : lag_(c.settings, c.header.pixel_density, true) {}
    void add(const figure_stroke& s) override {
        for (const stroke_frames& part : s.parts) {
            lag_.add(part);
        }
    }
    bool end_pass() override { return lag_.end_pass(); }
    void add_again(const stroke_frames& part) override { lag_.add(part); }
    bool result(run_figures& out, bool) override {
        out.lag = lag_.result();
        return lag_.kept();
    }

private:
    lag_search lag_;
};

std::unique_ptr<figure_gatherer> lag_gatherer_of(const figure_context& context) {
    return std::make_unique<lag_gatherer>(context);
}

const std::string not_steady = "not measured: no steady stretch";

void lag_rows(stats_rows& rows) {
    rows.section("lag, steady movement");
    rows.add("steady stretches", [](const run_figures& f) {
        return count_cell(f.lag.stretches) + ", " + seconds_cell(f.lag.duration_ms);
    });
    rows.add("best-aligning shift (ms)", [](const run_figures& f) {
        return f.lag.frames ? fixed(f.lag.shift_ms, 1) : not_steady;
    });
    const stats_rows::has_of measured = [](const run_figures& f) { return f.lag.frames > 0; };
    rows.compared(better_when::smaller_size, measured,
                  [](const run_figures& f) { return f.lag.shift_ms; });
    rows.add("trailing distance (px)", [](const run_figures& f) {
        return f.lag.frames ? fixed(f.lag.trailing_px, 2) : not_steady;
    });
    rows.compared(better_when::smaller_size, measured,
                  [](const run_figures& f) { return f.lag.trailing_px; });
}

void lag_json(json_object& o, const run_figures& f) {
    json_object lag;
    lag.count("stretches", f.lag.stretches);
    lag.count("frames", f.lag.frames);
    lag.number("duration_ms", f.lag.duration_ms);
    lag.number("shift_ms", f.lag.frames ? f.lag.shift_ms : std::nan(""));
    lag.number("trailing_px", f.lag.frames ? f.lag.trailing_px : std::nan(""));
    o.field("lag", lag.done());
}

}  // namespace

// The lag search's further passes are worth a thread of their own.
const figure_share lag_shares[] = {
    {lag_gatherer_of, [](const figure_context&) { return true; }, false}};

extern const figure_family lag_family = {
    "lag, steady movement", true, lag_shares, 1, lag_rows, lag_json};

}  // namespace workbench
