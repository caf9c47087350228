/*
 * Turns a stroke's samples into one point per frame, cuts strokes into the parts the library
 * filtered, and interpolates the raw path at a given time. frames_of keeps the times from
 * decreasing, which the binary search behind raw_at relies on. engaged_parts preserves that order
 * because it copies unbroken ranges of frames.
 */
#include "workbench/frames.h"

#include <algorithm>
#include <cstddef>

namespace workbench {
namespace {

vec as_vec(point p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

}  // namespace

stroke_frames frames_of(const stroke& s) {
    stroke_frames frames;
    if (s.samples.empty()) {
        return frames;
    }
    const int64_t t0 = s.samples.front().time_us;
    for (size_t i = 0; i < s.samples.size(); ++i) {
        const sample& last = s.samples[i];
        // Only a frame's last sample passes: samples of frames 7, 7, 8 give two points, from the
        // second and the third sample.
        if (i + 1 < s.samples.size() && s.samples[i + 1].frame == last.frame) {
            continue;
        }
        frame_point f;
        // The difference is taken in whole microseconds before the conversion, so large time
        // stamps lose no precision.
        f.t_ms = static_cast<double>(last.time_us - t0) / 1000.0;
        f.raw = as_vec(last.raw);
        f.output = as_vec(last.output);
        f.predicted = as_vec(last.predicted);
        f.prediction_on = last.prediction_on;
        f.latency_ms = last.latency_ms;
        f.engaged = last.engaged;
        // Compared with the last frame kept, not the last one seen: times 0, 10, 8, 9, 12 leave 0,
        // 10, 12.
        if (!frames.empty() && f.t_ms < frames.back().t_ms) {
            continue;
        }
        frames.push_back(f);
    }
    return frames;
}

std::vector<stroke_frames> frames_of(const run& r) {
    std::vector<stroke_frames> all;
    all.reserve(r.strokes.size());
    for (const stroke& s : r.strokes) {
        all.push_back(frames_of(s));
    }
    return all;
}

namespace {

// First frame later than t, for t within the stroke's times.
size_t first_after(const stroke_frames& frames, double t_ms) {
    const auto after = std::upper_bound(frames.begin(), frames.end(), t_ms,
                                        [](double t, const frame_point& f) { return t < f.t_ms; });
    return static_cast<size_t>(after - frames.begin());
}

}  // namespace

std::vector<stroke_frames> engaged_parts(const std::vector<stroke_frames>& by,
                                         const std::vector<stroke_frames>& other) {
    // The cut uses indices of `by` on `other`, so both need equal stroke and frame counts;
    // otherwise `other` comes back whole.
    if (by.size() != other.size()) {
        return other;
    }
    for (size_t s = 0; s < by.size(); ++s) {
        if (by[s].size() != other[s].size()) {
            return other;
        }
    }
    // Each part is a run of engaged frames, copied at once.
    std::vector<stroke_frames> parts;
    for (size_t s = 0; s < by.size(); ++s) {
        const stroke_frames& frames = by[s];
        size_t i = 0;
        while (i < frames.size()) {
            if (!frames[i].engaged) {
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < frames.size() && frames[end].engaged) {
                ++end;
            }
            // The range is half open: engaged flags 1, 1, 0, 1 give the parts [0, 2) and [3, 4). A
            // stroke without an engaged frame adds no part.
            parts.emplace_back(other[s].begin() + static_cast<std::ptrdiff_t>(i),
                               other[s].begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
    }
    return parts;
}

std::vector<stroke_frames> engaged_parts(const std::vector<stroke_frames>& strokes) {
    return engaged_parts(strokes, strokes);
}

vec raw_at(const stroke_frames& frames, double t_ms) {
    // A cursor of 0 makes the search from the start.
    size_t after = 0;
    return raw_at(frames, t_ms, after);
}

vec raw_at(const stroke_frames& frames, double t_ms, size_t& after) {
    if (frames.empty()) {
        return {};
    }
    if (t_ms <= frames.front().t_ms) {
        return frames.front().raw;
    }
    if (t_ms >= frames.back().t_ms) {
        return frames.back().raw;
    }
    // Here t lies strictly between the first and last times, so the search yields an index from 1
    // to size - 1 and raw_between can read both neighbours. A cursor whose previous frame is later
    // than t means time went back, and it is searched anew.
    if (after == 0 || after >= frames.size() || frames[after - 1].t_ms > t_ms) {
        after = first_after(frames, t_ms);
    } else {
        // A few steps forward; a long way is a search again.
        size_t steps = 0;
        // No bounds check is needed, because the last frame is later than t and stops the walk.
        while (frames[after].t_ms <= t_ms && steps < 8) {
            ++after;
            ++steps;
        }
        if (frames[after].t_ms <= t_ms) {
            after = first_after(frames, t_ms);
        }
    }
    return raw_between(frames, after, t_ms);
}

}  // namespace workbench
