// Exported interface of libquillon: the touch event entry point, the
// prediction step, the moving-average step, the tuning calls and the
// exported state of the prediction.
#ifndef QUILLON_H
#define QUILLON_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#if defined(QUILLON_BUILDING_LIBRARY)
#define QUILLON_EXPORT __attribute__((visibility("default")))
#else
#define QUILLON_EXPORT
#endif

// The Linux input event as the platform hands it over on the 32-bit target.
// The same 16-byte layout is used on every build.
struct input_event {
    int32_t tv_sec;
    int32_t tv_usec;
    uint16_t type;
    uint16_t code;
    int32_t value;
};

static_assert(sizeof(input_event) == 16, "input_event is 16 bytes");
static_assert(offsetof(input_event, tv_sec) == 0, "tv_sec at 0");
static_assert(offsetof(input_event, tv_usec) == 4, "tv_usec at 4");
static_assert(offsetof(input_event, type) == 8, "type at 8");
static_assert(offsetof(input_event, code) == 10, "code at 10");
static_assert(offsetof(input_event, value) == 12, "value at 12");

// The event's time stamp. The library reads it, and the host tools and tests
// write it, only through these three, so one source serves every build
// whatever the record's time fields are called.
inline int32_t quillon_event_sec(const input_event& e) {
    return e.tv_sec;
}
inline int32_t quillon_event_usec(const input_event& e) {
    return e.tv_usec;
}
inline void quillon_set_event_time(input_event& e, int32_t sec, int32_t usec) {
    e.tv_sec = sec;
    e.tv_usec = usec;
}

// One running average; `alpha` is fixed by the record's initial value.
struct exponential_moving_average {
    uint8_t started;
    double alpha;
    double average;
};

// Entry point: called once per raw event of the touch device. May rewrite
// event->value and nothing else.
QUILLON_EXPORT void touch_driver_event_filter(input_event* event);

// Latency-compensating prediction of one coordinate event. x_count and
// y_count point to the fill counters of the X and Y prediction histories.
QUILLON_EXPORT void touch_pointer_prediction(input_event* event, int* x_count, int* y_count);

// One step of a running average; `initial` is taken by a record that holds
// no value yet.
QUILLON_EXPORT double smooth_EMA(double x, exponential_moving_average* ema, double initial);

extern "C" {
// Prediction level: 0 off, 1 = 30 ms, 2 = 20 ms, 3 and any other = 10 ms.
QUILLON_EXPORT void setZephyrLevel(int32_t level);
// Debug traces on while the low byte of `enable` is not 0.
QUILLON_EXPORT void setQuillonLogEnable(int32_t enable);
// Replace the filter's thresholds and weight rows (phase thresholds and
// phase * pointCount weights), or restore them with phase = pointCount = -1.
QUILLON_EXPORT void setQuillonPara(const int32_t* new_velocity, const float* new_w_velocity,
                                   int32_t phase, int32_t pointCount);
}

// Window constants of the prediction.
QUILLON_EXPORT extern float window_weight[4];
QUILLON_EXPORT extern float window_size_speed_limit[2];
QUILLON_EXPORT extern int32_t window_counter_limit;
QUILLON_EXPORT extern float M_BOUND;

// Per-axis state of the prediction, indexed by axis (0 = X, 1 = Y).
QUILLON_EXPORT extern int32_t window_size[2];
QUILLON_EXPORT extern int32_t window_counter[2];
QUILLON_EXPORT extern int32_t start[2];
QUILLON_EXPORT extern int32_t window[2];
QUILLON_EXPORT extern float init_speed_window[2];
QUILLON_EXPORT extern float now_window_rspeed[2];
QUILLON_EXPORT extern float pre_window_rspeed[2];
QUILLON_EXPORT extern float speed_diff[2];
QUILLON_EXPORT extern float pspeed_diff[2];
QUILLON_EXPORT extern float max_speed_so_far[2];
QUILLON_EXPORT extern int32_t MAX_PREDICTED_DISTANCE[2];
QUILLON_EXPORT extern int32_t adj_max_d_flag[2];
QUILLON_EXPORT extern float aaaaa[2];
QUILLON_EXPORT extern int32_t pre_event_value[2];

// Taken by setQuillonPara while it replaces the filter tables.
QUILLON_EXPORT extern pthread_mutex_t filterara_lock;

#endif
