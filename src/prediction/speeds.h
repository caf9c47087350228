// First stage of a predicted sample: the speeds of the last three intervals
// of an axis's raw history, the speed of the incoming sample, both limited to
// 50 cm/s, and the distance bound that shrinks while the finger slows down.
// Kept in a header so that the event path inlines it; included by
// predict_sample.h only.
#ifndef QUILLON_PREDICTION_SPEEDS_H
#define QUILLON_PREDICTION_SPEEDS_H

#include <cmath>

#include "arith/convert.h"
#include "arith/int32.h"
#include "log/log.h"
#include "prediction/density_limits.h"
#include "prediction/exports_access.h"
#include "prediction/prediction_state.h"
#include "quillon.h"
#include "shared/density.h"
#include "shared/history_ring.h"

// The intervals between the samples of a full history.
enum { HISTORY_INTERVALS = HISTORY_SLOTS - 1 };

namespace {

// The speed limit, 50 cm/s, in px/ms, as the value a limited speed takes.
// limited_interval_speed compares against the same limit taken "* 0.001":
// the two forms differ in the last bit for some densities, and each stays
// as it is.
double speed_limit() {
    return (static_cast<double>(touch_pixel_density) * 50.0) / 1000.0;
}

// Length in ms of an interval of dsec seconds and dusec microseconds, never
// negative. Both differences go to single precision first; their sum in
// microseconds is rounded to single precision too.
float interval_ms_of(int32_t dsec, int32_t dusec) {
    const float fsec = static_cast<float>(dsec);
    const float fusec = static_cast<float>(dusec);
    const float usec =
        static_cast<float>(static_cast<double>(fsec) * 1000000.0 + static_cast<double>(fusec));
    return std::fabs(usec) / 1000.0f;
}

// Length of the interval between two samples in ms.
float interval_ms(const input_event* earlier, const input_event* later) {
    return interval_ms_of(wrap_sub(quillon_event_sec(*later), quillon_event_sec(*earlier)),
                          wrap_sub(quillon_event_usec(*later), quillon_event_usec(*earlier)));
}

// A zero-length interval without movement has no speed; it counts as still.
float measured_speed_of(int32_t moved_px, float length_ms) {
    const float moved = static_cast<float>(moved_px);
    const float speed = moved / length_ms;
    return std::isnan(speed) ? 0.0f : speed;
}

float measured_speed(const input_event* earlier, const input_event* later, float length_ms) {
    return measured_speed_of(wrap_sub(later->value, earlier->value), length_ms);
}

template <bool Traced>
EVENT_PATH_INLINE float limited_interval_speed(int i, float speed) {
    // The limit "* 0.001", not speed_limit()'s "/ 1000.0": the two differ in
    // the last bit for some densities, and each stays as it is.
    const double bound = (static_cast<double>(touch_pixel_density) * 50.0) * 0.001;
    if (std::fabs(static_cast<double>(speed)) < bound) {
        return speed;
    }
    QTRACE_IF(Traced,
              "speed[%d] is to fast limmted speed @ %fcm/s, speed_bound=%f, touch_pixel_density=%d",
              i, static_cast<double>(speed) * 1000.0 / static_cast<double>(touch_pixel_density),
              50.0, touch_pixel_density);
    const float limit = static_cast<float>(speed_limit());
    return speed < 0.0f ? -limit : limit;
}

// limited_interval_speed with the limits of the density in force.
float limited_speed_of(float speed, const prediction_density_limits& limits) {
    if (std::fabs(speed) < limits.interval_bound) {
        return speed;
    }
    return speed < 0.0f ? -limits.interval_limit : limits.interval_limit;
}

// For the trace only: two equal speeds over a zero-length interval show as
// NaN, printed with the sign the processor gives its default NaN, like every
// other NaN a trace may show.
double traced_acceleration(float from, float to, float length_ms) {
    const float accel = (to - from) / length_ms;
    return static_cast<double>(accel);
}

}  // namespace

// recent[0..3]: the axis's last four raw samples, oldest first. Writes the
// three interval speeds in px/ms, limited, to speeds[0..2] and traces them.
template <bool Traced>
EVENT_PATH_INLINE void measure_interval_speeds(int axis,
                                               const input_event* const recent[HISTORY_SLOTS],
                                               const input_event* event,
                                               float speeds[HISTORY_INTERVALS]) {
    const char letter = axis_letter(axis);
    float length_ms[HISTORY_INTERVALS];
    float measured[HISTORY_INTERVALS];
    for (int i = 0; i < HISTORY_INTERVALS; ++i) {
        const input_event* earlier = recent[i];
        const input_event* later = recent[i + 1];
        length_ms[i] = interval_ms(earlier, later);
        measured[i] = measured_speed(earlier, later, length_ms[i]);
        speeds[i] = limited_interval_speed<Traced>(i, measured[i]);
        QTRACE_IF(Traced, "-%c: predic ori speed[%d]:%f, t_t[%d]:%f", letter, i,
                  static_cast<double>(speeds[i]), i, static_cast<double>(length_ms[i]));
        QTRACE_IF(Traced, "-%c: predic ori time2[%d]:%u, time2[%d]:%u, time1[%d]:%u, time1[%d]:%u",
                  letter, i, static_cast<unsigned>(quillon_event_sec(*later)), i,
                  static_cast<unsigned>(quillon_event_usec(*later)), i,
                  static_cast<unsigned>(quillon_event_sec(*earlier)), i,
                  static_cast<unsigned>(quillon_event_usec(*earlier)));
    }
    QTRACE_IF(
        Traced, "-%c: predic ori speed0:%f, speed1:%f, speed2:%f, time:%ld.%06ld", letter,
        static_cast<double>(measured[0] * 1000.0f), static_cast<double>(measured[1] * 1000.0f),
        static_cast<double>(measured[2] * 1000.0f), static_cast<long>(quillon_event_sec(*event)),
        static_cast<long>(quillon_event_usec(*event)));
    QTRACE_IF(Traced, "predic ori time now[4]:%u, time now[4]:%u",
              static_cast<unsigned>(quillon_event_sec(*event)),
              static_cast<unsigned>(quillon_event_usec(*event)));
    for (int j = 0; j + 1 < HISTORY_INTERVALS; ++j) {
        QTRACE_IF(Traced, "predic ori accel[%d]:%f", j,
                  traced_acceleration(speeds[j], speeds[j + 1], length_ms[j + 1]));
    }
}

// Speed in px/ms from the previous raw sample to the incoming one, limited.
// Its sign follows the time order of the two samples.
template <bool Traced>
EVENT_PATH_INLINE double measure_new_speed(const input_event* previous,
                                           const input_event* incoming) {
    const int32_t dsec = wrap_sub(quillon_event_sec(*incoming), quillon_event_sec(*previous));
    const int32_t dusec = wrap_sub(quillon_event_usec(*incoming), quillon_event_usec(*previous));
    // Signed on purpose: a sample stamped before its predecessor moves the
    // other way.
    const double new_length_ms =
        static_cast<double>(dusec) * 0.001 + static_cast<double>(dsec) * 1000.0;
    QTRACE_IF(Traced, "evaluate new_t_t=%f\n", new_length_ms);
    const double reciprocal = 1.0 / new_length_ms;
    double new_speed = reciprocal * static_cast<double>(wrap_sub(incoming->value, previous->value));
    if (std::isnan(new_speed)) {
        // Same time stamp and same value as the previous sample: still.
        new_speed = 0.0;
    }
    const double cm_per_s = new_speed * 1000.0 / static_cast<double>(touch_pixel_density);
    if (std::fabs(cm_per_s) >= 50.0) {
        QTRACE_IF(Traced, "new_speed is to fast limmted speed @ %fcm/s", 50.0);
        const double limit = speed_limit();
        new_speed = new_speed < 0.0 ? -limit : limit;
    }
    return new_speed;
}

// measure_new_speed untraced, from the differences of time stamps and
// values, against the limits of the density in force.
EVENT_PATH_INLINE double new_speed_of(int32_t dsec, int32_t dusec, int32_t moved,
                                      const prediction_density_limits& limits) {
    const double new_length_ms =
        static_cast<double>(dusec) * 0.001 + static_cast<double>(dsec) * 1000.0;
    const double reciprocal = 1.0 / new_length_ms;
    double new_speed = reciprocal * static_cast<double>(moved);
    if (std::isnan(new_speed)) {
        new_speed = 0.0;
    }
    // |new_speed * 1000 / d| >= 50, without the division.
    if (std::fabs(new_speed * 1000.0) >= limits.fast_product) {
        new_speed = new_speed < 0.0 ? -limits.speed_limit : limits.speed_limit;
    }
    return new_speed;
}

// Raises the axis's peak speed with new_speed and, once a peak was set in
// this stroke, bounds MAX_PREDICTED_DISTANCE by how far the finger has
// slowed down from it.
template <bool Traced>
EVENT_PATH_INLINE void update_distance_bound(int axis, double new_speed, float speed2,
                                             const input_event* event) {
    const double v = std::fabs(new_speed);
    if (v > static_cast<double>(max_speed_so_far[axis])) {
        max_speed_so_far[axis] = static_cast<float>(v);
        adj_max_d_flag[axis] = 1;
    }
    if (std::fabs(static_cast<double>(speed2)) >= v && adj_max_d_flag[axis] != 0) {
        // Slowing down after a new peak: shrink the bound with the speed,
        // to no less than half a millimetre.
        const double density = static_cast<double>(touch_pixel_density);
        const double bound =
            ((density * 0.5) * v) / (static_cast<double>(max_speed_so_far[axis]) * 1.5);
        int32_t c = double_to_int32(bound);
        const double least = density * 0.05;
        if (static_cast<double>(c) < least) {
            c = double_to_int32(least);
        }
        MAX_PREDICTED_DISTANCE[axis] = c;
    }
    QTRACE_IF(Traced, "-%c: MAX_PREDICTED_DISTANCE=%d, time:%ld.%06ld, adj_max_d_flag:%d",
              axis_letter(axis), MAX_PREDICTED_DISTANCE[axis],
              static_cast<long>(quillon_event_sec(*event)),
              static_cast<long>(quillon_event_usec(*event)), adj_max_d_flag[axis]);
}

// update_distance_bound untraced, each of the axis's values read once;
// returns the axis's MAX_PREDICTED_DISTANCE as it then stands. For the
// carried path: the density in `state`, the exported variables as `x`
// reaches them (exports_access.h).
EVENT_PATH_INLINE int32_t bounded_distance_limit(const event_path_state& state,
                                                 const prediction_vars& x, int axis,
                                                 double new_speed, float speed2) {
    const double v = std::fabs(new_speed);
    float peak = x.max_speed_so_far[axis];
    int32_t raised = x.adj_max_d_flag[axis];
    if (v > static_cast<double>(peak)) {
        peak = static_cast<float>(v);
        x.max_speed_so_far[axis] = peak;
        x.adj_max_d_flag[axis] = 1;
        raised = 1;
    }
    if (raised != 0 && std::fabs(static_cast<double>(speed2)) >= v) {
        const double density = static_cast<double>(state.touch_pixel_density);
        const double bound = ((density * 0.5) * v) / (static_cast<double>(peak) * 1.5);
        int32_t c = double_to_int32(bound);
        const double least = density * 0.05;
        if (static_cast<double>(c) < least) {
            c = double_to_int32(least);
        }
        x.MAX_PREDICTED_DISTANCE[axis] = c;
        return c;
    }
    return x.MAX_PREDICTED_DISTANCE[axis];
}

#endif
