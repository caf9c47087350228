/*
 * Starts the library once per process and supplies the table of cases that can then run. The
 * start-up happens inside the first event, so the device and the log sink are set up before that
 * event is sent. Each table row pairs an event function with hooks to run before and after a
 * replay. The hooks change process-wide settings, so cases must run one after another.
 */
#include "cases.h"

#include <cstring>

#include "alternatives.h"
#include "quillon_host/log_sink.h"
#include "quillon_host/touch_driver.h"
#include "strokes.h"

namespace quillon_bench {
namespace {

void discard(void*, int, const char*, const char*) {}

// Notes whether the start-up reported success.
void watch_start(void* context, int, const char*, const char* text) {
    // Compares 13 characters, the length of the prefix, so text may follow it.
    if (std::strncmp(text, ":init success", 13) == 0) {
        *static_cast<bool*>(context) = true;
    }
}

void nothing() {}

void prediction_off() {
    setZephyrLevel(0);
}
void level_1() {
    setZephyrLevel(1);
}
void level_2() {
    setZephyrLevel(2);
}
void level_3() {
    setZephyrLevel(3);
}
void trace_on_level_2() {
    setZephyrLevel(2);
    setQuillonLogEnable(1);
}
// Undoes both settings, so that later cases run without tracing.
void trace_off() {
    setQuillonLogEnable(0);
    setZephyrLevel(0);
}

}  // namespace

// Kept out of line so that the floor includes the cost of a real call.
__attribute__((noinline)) void touch_value_only(input_event* event) {
    int32_t v = event->value;
    // Keeps the compiler from folding the read and the write away.
    asm volatile("" : "+r"(v));
    event->value = v;
}

bool start_library(library_start how) {
    bool started = false;
    quillon_host::set_log_sink(&watch_start, &started);
    if (how == library_start::active) {
        quillon_host::touch_set_record(quillon_host::default_touch_record);
    } else {
        quillon_host::touch_set_mode(quillon_host::touch_mode::absent);
    }
    input_event first{0, 0, EV_SYN, SYN_REPORT, 0};
    touch_driver_event_filter(&first);
    // The previous sink holds a pointer to the local flag, so it must be replaced before this
    // function returns.
    quillon_host::set_log_sink(&discard, nullptr);
    // Both modes need exactly one open. In passive mode the flag must still be false, so false ==
    // false counts as success.
    return quillon_host::touch_open_count() == 1 && started == (how == library_start::active);
}

std::vector<bench_case> cases_for(library_start how) {
    if (how == library_start::passive) {
        return {
            {"passive", "start-up failed: gate only", &touch_driver_event_filter, false, &nothing,
             &nothing},
        };
    }
    // The prediction cases switch back to level 0 on leaving. The labels give a shorter reach for
    // a higher level: 30, 20, then 10 ms.
    return {
        {"floor", "read and write the value", &touch_value_only, false, &nothing, &nothing},
        {"idle", "started, no gesture", &touch_driver_event_filter, true, &prediction_off,
         &nothing},
        {"filter", "position filter, prediction off", &touch_driver_event_filter, false,
         &prediction_off, &nothing},
        {"predict_30ms", "prediction level 1 + filter", &touch_driver_event_filter, false, &level_1,
         &prediction_off},
        {"predict_20ms", "prediction level 2 + filter", &touch_driver_event_filter, false, &level_2,
         &prediction_off},
        {"predict_10ms", "prediction level 3 + filter", &touch_driver_event_filter, false, &level_3,
         &prediction_off},
        {"traced_20ms", "level 2 + filter, tracing into a discarding sink",
         &touch_driver_event_filter, false, &trace_on_level_2, &trace_off},
        {"one_euro", "1-euro filter (1 Hz, 0.007, 1 Hz)", &one_euro_event, false, &nothing,
         &nothing},
        {"kalman_cv", "constant-velocity Kalman, 20 ms ahead", &kalman_event, false, &nothing,
         &nothing},
    };
}

}  // namespace quillon_bench
