// Second stage of a predicted sample: the speed window. Windows of three
// samples share one speed, the window's base plus a third of how far the
// weighted speed moved from it; the base moves on at the third sample.
// Kept in a header so that the event path inlines it; included by
// predict_sample.h only.
#ifndef QUILLON_PREDICTION_WINDOW_H
#define QUILLON_PREDICTION_WINDOW_H

#include <cmath>

#include "arith/int32.h"
#include "log/log.h"
#include "prediction/exports_access.h"
#include "prediction/prediction_state.h"
#include "prediction/speeds.h"
#include "quillon.h"
#include "shared/ema.h"

namespace {

double wide(float x) {
    return static_cast<double>(x);
}

// Pixels per second, for the traces.
double per_second(float px_per_ms) {
    return static_cast<double>(px_per_ms * 1000.0f);
}

EVENT_PATH_INLINE float window_rspeed(const prediction_vars& x,
                                      const float speeds[HISTORY_INTERVALS], double new_speed) {
    const float p1 = speeds[1] * x.window_weight[1];
    const float p0 = speeds[0] * x.window_weight[0];
    const float p2 = speeds[2] * x.window_weight[2];
    const float history = (p1 + p0) + p2;
    return static_cast<float>(wide(history) + wide(x.window_weight[3]) * new_speed);
}

EVENT_PATH_INLINE float smoothed_speed_diff(const prediction_vars& x, int axis, float value) {
    return static_cast<float>(
        ema_step_alpha(wide(value), &x.speed_diff_ema[axis], wide(value), SPEED_DIFF_EMA_ALPHA));
}

// Keeps the change of the window speed from swinging far beyond the
// previous window's change: small previous changes are smoothed, relative
// jumps beyond M_BOUND are cut to M_BOUND and then smoothed.
template <bool Traced>
EVENT_PATH_INLINE void tame_speed_diff(const prediction_vars& x, int axis,
                                       const float speeds[HISTORY_INTERVALS]) {
    const float previous = x.pspeed_diff[axis];
    if (std::fabs(wide(previous)) < 0.005) {
        x.speed_diff[axis] = smoothed_speed_diff(x, axis, x.speed_diff[axis]);
        QTRACE_IF(
            Traced,
            "[touchwindow] 0 speed_diff=%f, pspeed_diff=%f approching zero p speed[0:2]=%f %f %f, "
            "now window real speed=%f, init_speed_window=%f",
            wide(x.speed_diff[axis]), wide(previous), wide(speeds[0]), wide(speeds[1]),
            wide(speeds[2]), wide(x.now_window_rspeed[axis]), wide(x.init_speed_window[axis]));
        return;
    }
    const float m_diff = (x.speed_diff[axis] - previous) / previous;
    QTRACE_IF(
        Traced,
        "[touchwindow] 0 pspeed_diff=%f speed_diff=%f in M_BOUND m_diff=%f speed[0:2]=%f %f %f, "
        "now window real speed=%f, init_speed_window=%f",
        wide(previous), wide(x.speed_diff[axis]), wide(m_diff), wide(speeds[0]), wide(speeds[1]),
        wide(speeds[2]), wide(x.now_window_rspeed[axis]), wide(x.init_speed_window[axis]));
    if (std::fabs(wide(m_diff)) > wide(x.M_BOUND)) {
        const float factor = m_diff > 0.0f ? x.M_BOUND + 1.0f : 1.0f - x.M_BOUND;
        x.speed_diff[axis] = smoothed_speed_diff(x, axis, previous * factor);
        QTRACE_IF(
            Traced,
            "[touchwindow] 0 speed_diff out of M_BOUND re-speed_diff=%f m_diff=%f speed[0:2]=%f "
            "%f %f, now window real speed=%f, init_speed_window=%f",
            wide(x.speed_diff[axis]), wide(m_diff), wide(speeds[0]), wide(speeds[1]),
            wide(speeds[2]), wide(x.now_window_rspeed[axis]), wide(x.init_speed_window[axis]));
    }
}

EVENT_PATH_INLINE float window_speed(const prediction_vars& x, int axis) {
    return x.init_speed_window[axis] + x.speed_diff[axis] / 3.0f;
}

template <bool Traced>
EVENT_PATH_INLINE double open_window(const prediction_vars& x, int axis,
                                     const float speeds[HISTORY_INTERVALS], double new_speed,
                                     const input_event* event) {
    x.window[axis] = 1;
    x.now_window_rspeed[axis] = window_rspeed(x, speeds, new_speed);
    x.pre_window_rspeed[axis] = x.now_window_rspeed[axis];
    if (x.start[axis] == 1) {
        x.start[axis] = 0;
        x.init_speed_window[axis] = 0.0f;
    }
    x.pspeed_diff[axis] = x.speed_diff[axis];
    x.speed_diff[axis] = x.now_window_rspeed[axis] - x.init_speed_window[axis];
    QTRACE_IF(Traced,
              "-%c: speed0:%f, speed1:%f, speed2:%f, now_window_rspeed:%f, pre_window_rspeed:%f, "
              "init_speed_window:%f, pspeed_diff:%f, speed_diff:%f, time:%ld.%06ld",
              axis_letter(axis), per_second(speeds[0]), per_second(speeds[1]),
              per_second(speeds[2]), per_second(x.now_window_rspeed[axis]),
              per_second(x.now_window_rspeed[axis]), per_second(x.init_speed_window[axis]),
              per_second(x.pspeed_diff[axis]), per_second(x.speed_diff[axis]),
              static_cast<long>(quillon_event_sec(*event)),
              static_cast<long>(quillon_event_usec(*event)));
    tame_speed_diff<Traced>(x, axis, speeds);
    QTRACE_IF(Traced, "-%c: EMA speed_diff:%f, time:%ld.%06ld", axis_letter(axis),
              per_second(x.speed_diff[axis]), static_cast<long>(quillon_event_sec(*event)),
              static_cast<long>(quillon_event_usec(*event)));
    const double averaged = wide(window_speed(x, axis));
    QTRACE_IF(Traced, "[touchwindow] 0 speed_diff=%f, init_speed=%f, averaged_speed=%f",
              wide(x.speed_diff[axis]), wide(x.init_speed_window[axis]), averaged);
    return averaged;
}

template <bool Traced>
EVENT_PATH_INLINE double middle_of_window(const prediction_vars& x, int axis) {
    x.window[axis] = 2;
    const double averaged = wide(window_speed(x, axis));
    QTRACE_IF(Traced, "[touchwindow] 1 speed_diff=%f, init_speed=%f, averaged_speed=%f",
              wide(x.speed_diff[axis]), wide(x.init_speed_window[axis]), averaged);
    return averaged;
}

// A window that was too fast shrinks the window size, which stops the
// window for the rest of the stroke. Calm windows are counted; the count
// only ever raises a window size below 3, which a running window never has.
EVENT_PATH_INLINE void choose_window_size(const prediction_vars& x, int axis) {
    const float a = std::fabs(x.now_window_rspeed[axis]);
    if (a > x.window_size_speed_limit[0]) {
        x.window_size[axis] = 1;
    } else if (a > x.window_size_speed_limit[1]) {
        x.window_size[axis] = 2;
    } else if (x.window_counter[axis] != x.window_counter_limit) {
        x.window_counter[axis] = wrap_add(x.window_counter[axis], 1);
    } else {
        x.window_counter[axis] = 0;
        if (x.window_size[axis] < FULL_WINDOW_SIZE) {
            x.window_size[axis] = x.window_size[axis] + 1;
        }
    }
}

template <bool Traced>
EVENT_PATH_INLINE double close_window(const prediction_vars& x, int axis) {
    x.window[axis] = 0;
    const double averaged = wide(window_speed(x, axis));
    x.init_speed_window[axis] = x.init_speed_window[axis] + x.speed_diff[axis];
    QTRACE_IF(Traced, "[touchwindow] 2 speed_diff=%f, new init_speed=%f, averaged_speed=%f",
              wide(x.speed_diff[axis]), wide(x.init_speed_window[axis]), averaged);
    choose_window_size(x, axis);
    return averaged;
}

}  // namespace

// The averaged speed in px/ms of the axis's current sample, from the limited
// interval speeds and new speed of the first stage. 0 once a window was too
// fast for the window size of 3. x: the exported variables and averages,
// by symbol or in the state (exports_access.h).
template <bool Traced>
EVENT_PATH_INLINE double window_averaged_speed(const prediction_vars& x, int axis,
                                               const float speeds[HISTORY_INTERVALS],
                                               double new_speed, const input_event* event) {
    if (x.window_size[axis] != FULL_WINDOW_SIZE) {
        return 0.0;
    }
    QTRACE_IF(Traced, "-%c: window_size=3, time:%ld.%06ld", axis_letter(axis),
              static_cast<long>(quillon_event_sec(*event)),
              static_cast<long>(quillon_event_usec(*event)));
    switch (x.window[axis]) {
        case 0: return open_window<Traced>(x, axis, speeds, new_speed, event);
        case 1: return middle_of_window<Traced>(x, axis);
        case 2: return close_window<Traced>(x, axis);
        default:
            // Only a host writing the exported position gets here.
            return 0.0;
    }
}

#endif
