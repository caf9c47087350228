/*
 * Wraps the library's entry points for one run and decides who sees its messages. begin_run
 * installs the log route, replay_event and run_tuning_call then feed the library, and end_run
 * takes the route away again. The shared run_context holds both the user's wish for traces and the
 * run's own need of them, so the library may trace while the user's log stays silent. A builder,
 * when set, receives messages, events and skipped events alike.
 */
#include "replay_step.h"

#include <string>
#include <string_view>

#include "quillon.h"
#include "quillon_host/log_sink.h"
#include "run_builder.h"
#include "tuning/tuning_rules.h"

namespace replay {
namespace {

constexpr int debug_priority = 3;  // the library's traces

void route(void* data, int priority, const char* tag, const char* text) {
    run_context& context = *static_cast<run_context*>(data);
    if (context.builder != nullptr) {
        std::string_view message(text);
        if (!message.empty() && message.back() == '\n') {
            message.remove_suffix(1);
        }
        context.builder->on_log(message);
    }
    // The builder has had the message by now, whatever these tests say. With keep_tracing on and
    // the user's traces off, debug messages still arrive and are held back here.
    if (context.user_log == nullptr || context.quiet ||
        (priority == debug_priority && !context.user_traces)) {
        return;
    }
    const std::string line = quillon_host::brief_line(priority, tag, text);
    std::fputs(line.c_str(), context.user_log);
    std::fputc('\n', context.user_log);
}

bool routed(const run_context& context) {
    return context.builder != nullptr || context.keep_tracing;
}

// Traces back on after the user switched them off, without a word in the
// user's log.
void keep_traces_on(run_context& context) {
    if (context.keep_tracing && !context.user_traces) {
        context.quiet = true;
        setQuillonLogEnable(1);
        context.quiet = false;
    }
}

}  // namespace

void begin_run(run_context& context) {
    if (routed(context)) {
        // The sink keeps the context's address, so the context must live until end_run. With
        // nothing to collect or hold back, the log goes straight to the user's stream instead.
        quillon_host::set_log_sink(route, &context);
    } else if (context.user_log != nullptr) {
        quillon_host::set_log_stream(context.user_log);
    }
    keep_traces_on(context);
}

void end_run(run_context& context) {
    if (context.progress != nullptr) {
        context.progress->finish();
    }
    quillon_host::set_log_sink(nullptr, nullptr);
    quillon_host::set_log_stream(nullptr);
}

void set_log_enable(run_context& context, int32_t enable) {
    setQuillonLogEnable(enable);
    // The library keeps the argument's low byte (trace_switch_byte): 256
    // switches the traces off as 0 does.
    context.user_traces = trace_switch_byte(enable) != 0;
    // Reads user_traces, so it has to follow the assignment.
    keep_traces_on(context);
}

void set_zephyr_level(run_context& context, int32_t level) {
    // With the prediction forced off, a level asked for by the recording has no effect.
    setZephyrLevel(context.prediction_off ? 0 : level);
}

int32_t replay_event(run_context& context, int32_t sec, int32_t usec, uint16_t type,
                     uint16_t code, int32_t value, unsigned long long done,
                     const int32_t* recorded_output) {
    input_event event;
    quillon_set_event_time(event, sec, usec);
    event.type = type;
    event.code = code;
    event.value = value;
    // The filter works on `event` in place; `value` keeps the recorded value for the builder.
    touch_driver_event_filter(&event);
    if (context.builder != nullptr) {
        // A run with the prediction forced off shows what the library does
        // then, not what the device did.
        const bool recorded = recorded_output != nullptr && !context.prediction_off;
        // The seconds are widened before the multiplication: 2148 seconds make 2148000000
        // microseconds, past the int32_t limit of 2147483647.
        context.builder->on_event(static_cast<int64_t>(sec) * 1000000 + usec, type, code, value,
                                  recorded ? *recorded_output : event.value);
    }
    if (context.progress != nullptr) {
        context.progress->event(done);
    }
    return event.value;
}

void note_other_device_event(run_context& context) {
    ++context.other_device_events;
    if (context.builder != nullptr) {
        context.builder->on_other_device_event();
    }
}

void run_tuning_call(run_context& context, const tuning_call& call) {
    switch (call.kind) {
        case tuning_kind::log_enable:
            set_log_enable(context, call.number);
            break;
        case tuning_kind::zephyr_level:
            set_zephyr_level(context, call.number);
            break;
        // Flags decide on null, because data() of an empty vector need not be a null pointer.
        case tuning_kind::para:
            // The arrays have exactly the length the line gives.
            setQuillonPara(call.velocity_null ? nullptr : call.velocity.data(),
                           call.weights_null ? nullptr : call.weights.data(), call.phase,
                           call.point_count);
            break;
    }
}

}  // namespace replay
