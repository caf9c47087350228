#include "replay_core/replay_step.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "quillon.h"
#include "quillon_host/log_sink.h"
#include "quillon_host/properties.h"
#include "replay_core/lookup_table.h"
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

// What the builder takes of the messages of one format string, kept by
// the format's address (the library writes literal formats).
struct format_use {
    quillon_host::log_wants wants = quillon_host::log_wants::nothing;
    int stage_literal = -1;  // for an event trace, see event_trace_format
};

const format_use& builder_use(const char* format) {
    static lookup_table<const char*, format_use, 1024> table;
    return table.find(
        format, mix_word(reinterpret_cast<uintptr_t>(format)), [](const char* format) {
            format_use use;
            use.stage_literal = workbench::event_trace_format(format);
            use.wants = use.stage_literal >= 0                  ? quillon_host::log_wants::arguments
                        : workbench::may_be_run_message(format) ? quillon_host::log_wants::text
                                                                : quillon_host::log_wants::nothing;
            return use;
        });
}

// A message neither the user nor the builder takes is never formatted;
// the event traces the builder takes alone are read from their arguments.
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

// What an event trace is to the builder, told once per format, stage and
// axis letter (the stages are literals too).
enum class stage_kind : uint8_t {
    nothing,     // no message the builder reads
    prediction,  // the trace after the prediction: its value
    output,      // the output trace: it shows the library's state
    text,        // another message the builder may read: formatted
};
struct stage_key {
    const char* format = nullptr;
    const char* stage = nullptr;
    int letter = 0;
    bool operator==(const stage_key& other) const {
        return format == other.format && stage == other.stage && letter == other.letter;
    }
};
struct stage_use {
    stage_kind kind = stage_kind::nothing;
    int stage_literal = -1;  // of the format, see event_trace_format
};

// The stages told so far.
lookup_table<stage_key, stage_use, 256> stage_uses;

size_t stage_hash(const stage_key& key) {
    return mix_word(reinterpret_cast<uintptr_t>(key.stage) ^
                    (reinterpret_cast<uintptr_t>(key.format) << 8) ^
                    static_cast<uintptr_t>(key.letter));
}

stage_use tell_stage(const stage_key& key) {
    const char* format = key.format;
    workbench::event_trace t;
    t.letter = key.letter;
    t.stage = key.stage;
    stage_use use;
    use.stage_literal = builder_use(format).stage_literal;
    int axis = 0;
    int32_t value = 0;
    use.kind =
        workbench::is_prediction_trace(use.stage_literal, t, axis, value)   ? stage_kind::prediction
        : !workbench::event_trace_text_wanted(format, use.stage_literal, t) ? stage_kind::nothing
        : workbench::is_output_trace(format, use.stage_literal, t)          ? stage_kind::output
                                                                            : stage_kind::text;
    return use;
}

// An event trace the builder reads as text, formatted from its arguments
// (few are: out of line).
__attribute__((noinline)) void take_text(run_context& context, const char* format,
                                         int stage_literal, const workbench::event_trace_head& head,
                                         va_list rest) {
    workbench::event_trace t(head);
    workbench::read_event_trace_event(rest, t);
    char text[4096];
    if (workbench::event_trace_text(format, stage_literal, t, text, sizeof text)) {
        context.builder->on_log(text);
    }
}

// What the builder takes of an event trace of a known stage; the event is
// read only for the prediction's value or a text.
inline void take_stage(run_context& context, const stage_use& use, const char* format,
                       const workbench::event_trace_head& head, va_list rest) {
    if (use.kind == stage_kind::nothing) {
        return;  // most are
    }
    switch (use.kind) {
        case stage_kind::nothing: break;
        case stage_kind::prediction: {
            workbench::event_trace t(head);
            workbench::read_event_trace_event(rest, t);
            context.builder->note_prediction(t.letter == 'X' ? 0 : 1, t.value);
            break;
        }
        case stage_kind::output: context.builder->on_output_trace(); break;
        case stage_kind::text: take_text(context, format, use.stage_literal, head, rest); break;
    }
}

// A stage not told yet: out of line, so that the traces of the known ones
// need no registers saved.
__attribute__((noinline)) void take_new_stage(run_context& context, const char* format,
                                              workbench::event_trace_head head, va_list rest) {
    const stage_key key{format, head.stage, head.letter};
    take_stage(context, stage_uses.find(key, stage_hash(key), tell_stage), format, head, rest);
}

// An event trace the builder takes alone: its letter and stage tell what
// it is (most are nothing to the builder).
void take_arguments(void* data, int, const char*, const char* format, va_list args) {
    run_context& context = *static_cast<run_context*>(data);
    workbench::event_trace_head head;
    workbench::read_event_trace_head(args, head);
    const stage_key key{format, head.stage, head.letter};
    if (const stage_use* use = stage_uses.kept(key, stage_hash(key))) {
        take_stage(context, *use, format, head, args);
    } else {
        take_new_stage(context, format, head, args);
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
        quillon_host::forget_log_choices();
        setQuillonLogEnable(1);
        context.quiet = false;
        quillon_host::forget_log_choices();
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
        // A replay makes its calls on one thread; choose() answers by the
        // priority, the format and the state of the messages, which changes
        // only in the calls that forget the answers.
        quillon_host::set_one_thread_log_receiver(receiver, true);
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
    quillon_host::forget_log_choices();  // choose() answers by user_traces
    keep_traces_on(context);
}

void set_platform_level(const run_context& context, const std::string& platform, int32_t level) {
    if (!context.platform_from_capture) {
        return;
    }
    quillon_host::set_property("ro.hardware", platform);
    quillon_host::set_property("sys.input.TouchZephyrLevel", std::to_string(level));
}

void set_zephyr_level(run_context& context, int32_t level) {
    setZephyrLevel(context.prediction_off ? 0 : level);
}

int32_t replay_event(run_context& context, int32_t sec, int32_t usec, uint16_t type, uint16_t code,
                     int32_t value, unsigned long long done, const int32_t* recorded_output) {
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
        case tuning_kind::log_enable: set_log_enable(context, call.number); break;
        case tuning_kind::zephyr_level: set_zephyr_level(context, call.number); break;
        case tuning_kind::platform_level: break;  // no call: the replay of a document sets it up
        case tuning_kind::para:
            // The arrays have exactly the length the line gives.
            setQuillonPara(call.velocity_null ? nullptr : call.velocity.data(),
                           call.weights_null ? nullptr : call.weights.data(), call.phase,
                           call.point_count);
            break;
    }
}

}  // namespace replay
