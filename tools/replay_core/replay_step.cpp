#include "replay_core/replay_step.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "quillon.h"
#include "quillon_host/log_sink.h"
#include "run_data/log_lines.h"
#include "run_data/run_builder.h"
#include "tuning/tuning_rules.h"

namespace replay {
namespace {

constexpr int debug_priority = 3;  // the library's traces

// Whether the user's log takes the message.
bool user_wants(const run_context& context, int priority) {
    return context.user_log != nullptr && !context.quiet &&
           (priority != debug_priority || context.user_traces);
}

// What the builder takes of the messages of one format string: the
// library writes them with literal formats, so the answer is kept by the
// format's address in a small table (a slot taken by another format is
// simply worked out again).
struct format_use {
    const char* format = nullptr;
    quillon_host::log_wants wants = quillon_host::log_wants::nothing;
    int stage_literal = -1;  // for an event trace, see event_trace_format
};

const format_use& builder_use(const char* format) {
    static format_use table[256];
    format_use& slot = table[(reinterpret_cast<uintptr_t>(format) >> 2) % 256];
    if (slot.format != format) {
        slot.format = format;
        slot.stage_literal = workbench::event_trace_format(format);
        slot.wants = slot.stage_literal >= 0             ? quillon_host::log_wants::arguments
                     : workbench::may_be_run_message(format) ? quillon_host::log_wants::text
                                                             : quillon_host::log_wants::nothing;
    }
    return slot;
}

// A message neither the user nor the builder takes is never formatted;
// the prediction trace the builder takes alone is read from its
// arguments.
quillon_host::log_wants choose(void* data, int priority, const char*, const char* format) {
    const run_context& context = *static_cast<const run_context*>(data);
    if (user_wants(context, priority)) {
        return quillon_host::log_wants::text;
    }
    if (context.builder == nullptr) {
        return quillon_host::log_wants::nothing;
    }
    return builder_use(format).wants;
}

void take_arguments(void* data, int, const char*, const char* format, va_list args) {
    run_context& context = *static_cast<run_context*>(data);
    const int stage_literal = builder_use(format).stage_literal;
    const workbench::event_trace t = workbench::read_event_trace(args);
    int axis = 0;
    int32_t value = 0;
    if (workbench::is_prediction_trace(stage_literal, t, axis, value)) {
        context.builder->note_prediction(axis, value);
        return;
    }
    // Another stage: its text only when the builder may read it. The
    // stages are literals too: the answer is kept by their addresses.
    struct stage_use {
        const char* format = nullptr;
        const char* stage = nullptr;
        int letter = 0;
        bool wanted = false;
    };
    static stage_use table[64];
    stage_use& slot =
        table[((reinterpret_cast<uintptr_t>(t.stage) >> 2) ^ static_cast<uintptr_t>(t.letter)) %
              64];
    if (slot.format != format || slot.stage != t.stage || slot.letter != t.letter ||
        t.stage == nullptr) {
        slot.format = format;
        slot.stage = t.stage;
        slot.letter = t.letter;
        slot.wanted = workbench::event_trace_text_wanted(format, stage_literal, t);
    }
    if (slot.wanted) {
        char text[4096];
        if (workbench::event_trace_text(format, stage_literal, t, text, sizeof text)) {
            context.builder->on_log(text);
        }
    }
}

// The fixed ids of --log-format's lines: the input reader's user, process
// and thread.
constexpr int32_t logcat_uid = 1000;
constexpr int32_t logcat_pid = 1234;
constexpr int32_t logcat_tid = 1290;

// A message in the user's logcat form, at the time of the event being
// replayed.
void write_logcat_line(const run_context& context, int priority, const char* tag,
                       const char* text) {
    const int64_t ns = static_cast<int64_t>(context.event_sec) * 1000000000 +
                       static_cast<int64_t>(context.event_usec) * 1000;
    logcat_entry entry;
    entry.sec = ns >= 0 ? ns / 1000000000 : -((-ns + 999999999) / 1000000000);
    entry.nsec = static_cast<int32_t>(ns - entry.sec * 1000000000);
    entry.priority = priority;
    entry.uid = logcat_uid;
    entry.pid = logcat_pid;
    entry.tid = logcat_tid;
    entry.tag = tag;
    entry.text = text;
    std::string line;
    append_logcat_entry(*context.log_format, entry, line);
    std::fwrite(line.data(), 1, line.size(), context.user_log);
}

void route(void* data, int priority, const char* tag, const char* text) {
    run_context& context = *static_cast<run_context*>(data);
    if (context.builder != nullptr) {
        std::string_view message(text);
        if (!message.empty() && message.back() == '\n') {
            message.remove_suffix(1);
        }
        context.builder->on_log(message);
    }
    if (user_wants(context, priority)) {
        if (context.log_format != nullptr) {
            write_logcat_line(context, priority, tag, text);
        } else {
            quillon_host::write_brief_line(context.user_log, priority, tag, text);
        }
    }
}

bool routed(const run_context& context) {
    return context.builder != nullptr || context.keep_tracing || context.log_format != nullptr;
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
        quillon_host::log_receiver receiver;
        receiver.context = &context;
        receiver.choose = choose;
        receiver.text = route;
        receiver.arguments = take_arguments;
        quillon_host::set_log_receiver(receiver);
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
    keep_traces_on(context);
}

void set_zephyr_level(run_context& context, int32_t level) {
    setZephyrLevel(context.prediction_off ? 0 : level);
}

int32_t replay_event(run_context& context, int32_t sec, int32_t usec, uint16_t type,
                     uint16_t code, int32_t value, unsigned long long done,
                     const int32_t* recorded_output) {
    input_event event;
    quillon_set_event_time(event, sec, usec);
    context.event_sec = sec;
    context.event_usec = usec;
    event.type = type;
    event.code = code;
    event.value = value;
    touch_driver_event_filter(&event);
    if (context.builder != nullptr) {
        // A run with the prediction forced off shows what the library does
        // then, not what the device did.
        const bool recorded = recorded_output != nullptr && !context.prediction_off;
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
        case tuning_kind::para:
            // The arrays have exactly the length the line gives.
            setQuillonPara(call.velocity_null ? nullptr : call.velocity.data(),
                           call.weights_null ? nullptr : call.weights.data(), call.phase,
                           call.point_count);
            break;
    }
}

}  // namespace replay
