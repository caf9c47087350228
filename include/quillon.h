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

// The event record.
//
// The platform's input reader hands the library the kernel's struct
// input_event, which on the 32-bit device is 16 bytes: two 32-bit time
// fields, type, code and value. The exported names of the entry points
// encode the record's name, input_event, so every build names its record
// so, whichever definition it is.
//
// - 32-bit Linux (the device build, and the 32-bit ARM cross build): the
//   record is the kernel's own, from <linux/input.h>, which this header
//   includes. A unit may include that header before or after this one.
// - Every other build (the 64-bit host): the kernel's record is 24 bytes
//   there (its time is a struct timeval of two longs), so this header
//   defines the library's 16-byte record under the same name. The two
//   records cannot meet in one unit: this header stops with an #error when
//   <linux/input.h> came first, and <linux/input.h> after this header fails
//   on the redefinition of struct input_event below. A host unit that needs
//   the event codes includes <linux/input-event-codes.h>, which defines no
//   record.
//
// Either way the record is 16 bytes with type, code and value at 8, 10 and
// 12; read and write its time stamp with quillon_event_sec,
// quillon_event_usec and quillon_set_event_time.
#if defined(__linux__) && defined(__SIZEOF_LONG__) && __SIZEOF_LONG__ == 4
#define QUILLON_KERNEL_INPUT_EVENT 1
#else
#define QUILLON_KERNEL_INPUT_EVENT 0
#endif

#if QUILLON_KERNEL_INPUT_EVENT

#include <linux/input.h>

#else

// _INPUT_H guards the installed kernel header, _UAPI_INPUT_H the copy of
// the kernel's own source tree.
#if defined(_INPUT_H) || defined(_UAPI_INPUT_H) || defined(input_event_sec)
// clang-format off
#error "quillon.h: the kernel's input_event is not the 16-byte record here; \
include <linux/input-event-codes.h> instead of <linux/input.h> in this unit"
// clang-format on
#endif

// The library's 16-byte record. A redefinition of struct input_event
// reported here means <linux/input.h> was included after this header: see
// above.
struct input_event {
    int32_t tv_sec;
    int32_t tv_usec;
    uint16_t type;
    uint16_t code;
    int32_t value;
};

static_assert(offsetof(input_event, tv_sec) == 0, "tv_sec at 0");
static_assert(offsetof(input_event, tv_usec) == 4, "tv_usec at 4");

#endif

static_assert(sizeof(input_event) == 16, "input_event is 16 bytes");
static_assert(offsetof(input_event, type) == 8, "type at 8");
static_assert(offsetof(input_event, code) == 10, "code at 10");
static_assert(offsetof(input_event, value) == 12, "value at 12");

// The time stamp's fields: the kernel names them input_event_sec and
// input_event_usec where its record may hold them other than in a struct
// timeval, older kernel headers only have the struct timeval.
#if !QUILLON_KERNEL_INPUT_EVENT
#define QUILLON_EVENT_SEC tv_sec
#define QUILLON_EVENT_USEC tv_usec
#elif defined(input_event_sec)
#define QUILLON_EVENT_SEC input_event_sec
#define QUILLON_EVENT_USEC input_event_usec
#else
#define QUILLON_EVENT_SEC time.tv_sec
#define QUILLON_EVENT_USEC time.tv_usec
#endif

static_assert(sizeof(static_cast<input_event*>(nullptr)->QUILLON_EVENT_SEC) == 4,
              "seconds in 4 bytes");
static_assert(sizeof(static_cast<input_event*>(nullptr)->QUILLON_EVENT_USEC) == 4,
              "microseconds in 4 bytes");

// The event's time stamp as two 32-bit numbers. The library reads it, and
// the host tools and tests write it, only through these three, so one
// source serves every build whatever the record's fields are called.
inline int32_t quillon_event_sec(const input_event& e) {
    return static_cast<int32_t>(e.QUILLON_EVENT_SEC);
}
inline int32_t quillon_event_usec(const input_event& e) {
    return static_cast<int32_t>(e.QUILLON_EVENT_USEC);
}
inline void quillon_set_event_time(input_event& e, int32_t sec, int32_t usec) {
    e.QUILLON_EVENT_SEC = static_cast<decltype(e.QUILLON_EVENT_SEC)>(sec);
    e.QUILLON_EVENT_USEC = static_cast<decltype(e.QUILLON_EVENT_USEC)>(usec);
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

// The exported variables belong to the thread that calls
// touch_driver_event_filter (the platform's input reader).
//
// Window constants of the prediction: set at load and never written by the
// library, so any thread may read them; writing one races with the event
// thread, which reads them on every coordinate event.
QUILLON_EXPORT extern float window_weight[4];
QUILLON_EXPORT extern float window_size_speed_limit[2];
QUILLON_EXPORT extern int32_t window_counter_limit;
QUILLON_EXPORT extern float M_BOUND;

// Per-axis state of the prediction, indexed by axis (0 = X, 1 = Y): live
// state of the event thread, rewritten on every coordinate event and at
// every touch-down and lift. Read it on that thread only (between two
// calls of touch_driver_event_filter); read from any other thread it
// races, with no lock to take.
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

// Taken by setQuillonPara while it replaces the filter tables, and by the
// event thread while it copies them after a change; any thread may call
// setQuillonPara.
QUILLON_EXPORT extern pthread_mutex_t filterara_lock;

#endif
