// The library's messages that tell the workbench what the replay alone
// cannot see: the prediction level it switched to, and the prediction's
// output for an event (a debug trace, written while tracing is on).
#ifndef QUILLON_WORKBENCH_LOG_LINES_H
#define QUILLON_WORKBENCH_LOG_LINES_H

#include <cstdarg>
#include <cstdint>
#include <string_view>

namespace workbench {

// The library's messages about the touch lifecycle and its start-up, which
// tell whether it follows the finger.
enum class lifecycle_message {
    other,
    touch_down,       // " Down"
    touch_up,         // " Up": BTN_TOUCH 0, or a key event with code 57
    further_contact,  // " multi-touch disable filter"
    event_header,     // ":type:%d, code:%d, value:%d, time:..." before the two above
    passing_through,  // " not  touch filter": the start-up failed, the event passes
    startup_error,    // why the start-up failed: no device, no answer, or disabled
    init_success,     // ":init success version:..., latency_custom: %f, zephyr_enable:%d"
    output_trace,     // "-X: output:..." or "-Y: output:...", written for every X and Y
};

struct lifecycle_fields {
    int type = 0;  // event_header
    int code = 0;
    double latency_ms = 0;  // init_success
    bool enabled = false;
};

lifecycle_message parse_lifecycle_message(std::string_view text, lifecycle_fields& fields);

// "setZephyrLevel latency_custom: 20.000000, zephyr_enable:1, level:2"
bool parse_zephyr_level_message(std::string_view text, double& latency_ms, bool& enabled);

// "-X:predic after:type:3, code:53, value:412, time:52032.679779": axis 0
// for X, 1 for Y, and the value the prediction left in the event.
bool parse_prediction_trace(std::string_view text, int& axis, int32_t& value);

// Whether a message written with this format string can be one of the two
// above: false for a format whose fixed text already differs from both, so
// that the many other traces are never formatted.
bool may_be_run_message(const char* format);

// The traces of an event at a stage of the library's path, among them the
// prediction trace above, are read from their arguments instead of their
// text. For a format of such a trace, the length of the stage's part fixed
// in the format (0 when the whole stage is an argument); -1 for any other
// format.
int event_trace_format(const char* format);
// The arguments of a trace of that format: the axis letter and the stage,
// which tell what the trace is, then the event.
struct event_trace_head {
    int letter = 0;
    const char* stage = nullptr;
};
struct event_trace : event_trace_head {
    event_trace() = default;
    explicit event_trace(const event_trace_head& head) : event_trace_head(head) {}
    int type = 0;
    int code = 0;
    int value = 0;
    long sec = 0;
    long usec = 0;
};
// They are read in those two steps, the event only when it is wanted,
// from the caller's own list: `List` is what a va_list parameter is on the
// target (a pointer where va_list is an array), taken by reference so that
// the caller reads on after either step, and no copy of the list is made
// (a copy costs more than the reads: it is read back at once).
template <typename List>
inline void read_event_trace_head(List& args, event_trace_head& t) {
    t.letter = va_arg(args, int);
    t.stage = va_arg(args, const char*);
}
template <typename List>
inline void read_event_trace_event(List& args, event_trace& t) {
    t.type = va_arg(args, int);
    t.code = va_arg(args, int);
    t.value = va_arg(args, int);
    t.sec = va_arg(args, long);
    t.usec = va_arg(args, long);
}
// All of them in one go.
event_trace read_event_trace(va_list args);
// True with the axis and value when it is the trace after the prediction.
bool is_prediction_trace(int stage_literal, const event_trace& t, int& axis, int32_t& value);
// True when it is the output trace ("-X: output:..." or "-Y: output:..."),
// which tells the builder no more than that the library traces its state.
bool is_output_trace(const char* format, int stage_literal, const event_trace& t);
// Whether its text may be one the builder reads (by how it begins).
bool event_trace_text_wanted(const char* format, int stage_literal, const event_trace& t);
// Its text as printf writes it, into `out`; false when it does not fit.
bool event_trace_text(const char* format, int stage_literal, const event_trace& t, char* out,
                      size_t size);

}  // namespace workbench

#endif
