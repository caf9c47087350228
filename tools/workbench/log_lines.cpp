#include "log_lines.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace workbench {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view zephyr_prefix = "setZephyrLevel latency_custom: ";
constexpr std::string_view trace_prefixes[] = {"-X:predic after:", "-Y:predic after:"};

// Whether text written with `format` can begin with `prefix`: the fixed
// characters must match; %c stands for any one character; any other
// conversion may stand for anything from there on.
bool format_may_begin_with(const char* format, std::string_view prefix) {
    size_t i = 0;
    for (const char* f = format; i < prefix.size(); ++f) {
        if (*f == '\0') {
            return false;
        }
        if (*f != '%') {
            if (*f != prefix[i]) {
                return false;
            }
            ++i;
            continue;
        }
        ++f;
        if (*f == '%') {
            if (prefix[i] != '%') {
                return false;
            }
            ++i;
        } else if (*f == 'c') {
            ++i;
        } else {
            return true;
        }
    }
    return true;
}

// The library traces an event at a stage of its path with
//   "-%c:" LITERAL "%s" event_trace_rest
// (the axis letter, then the stage, part of it maybe fixed in the format);
// the trace after the prediction is the one whose stage reads
// prediction_stage.
constexpr std::string_view event_trace_start = "-%c:";
constexpr std::string_view event_trace_rest = "%s:type:%d, code:%d, value:%d, time:%ld.%06ld";
constexpr std::string_view prediction_stage = "predic after";
}  // namespace

bool parse_zephyr_level_message(std::string_view text, double& latency_ms, bool& enabled) {
    if (!starts_with(text, zephyr_prefix)) {
        return false;
    }
    const std::string copy(text);
    double latency = 0;
    int enable = 0;
    int level = 0;
    int used = 0;
    if (std::sscanf(copy.c_str(),
                    "setZephyrLevel latency_custom: %lf, zephyr_enable:%d, level:%d%n", &latency,
                    &enable, &level, &used) != 3 ||
        used == 0) {
        return false;
    }
    latency_ms = latency;
    enabled = enable != 0;
    return true;
}

bool parse_prediction_trace(std::string_view text, int& axis, int32_t& value) {
    int found_axis = 0;
    if (starts_with(text, "-X:predic after:")) {
        found_axis = 0;
    } else if (starts_with(text, "-Y:predic after:")) {
        found_axis = 1;
    } else {
        return false;
    }
    const std::string copy(text);
    int type = 0;
    int code = 0;
    long parsed = 0;
    if (std::sscanf(copy.c_str() + 16, "type:%d, code:%d, value:%ld,", &type, &code, &parsed) !=
        3) {
        return false;
    }
    axis = found_axis;
    value = static_cast<int32_t>(parsed);
    return true;
}

bool may_be_run_message(const char* format) {
    return format_may_begin_with(format, zephyr_prefix) ||
           format_may_begin_with(format, trace_prefixes[0]) ||
           format_may_begin_with(format, trace_prefixes[1]);
}

int event_trace_format(const char* format) {
    const std::string_view f(format);
    if (f.size() < event_trace_start.size() + event_trace_rest.size() ||
        f.substr(0, event_trace_start.size()) != event_trace_start ||
        f.substr(f.size() - event_trace_rest.size()) != event_trace_rest) {
        return -1;
    }
    const std::string_view literal = f.substr(
        event_trace_start.size(), f.size() - event_trace_start.size() - event_trace_rest.size());
    if (literal.find('%') != std::string_view::npos ||
        prediction_stage.substr(0, literal.size()) != literal) {
        return -1;
    }
    return static_cast<int>(literal.size());
}

bool prediction_trace_arguments(int stage_literal, va_list args, int& axis, int32_t& value) {
    if (stage_literal < 0 || static_cast<size_t>(stage_literal) > prediction_stage.size()) {
        return false;
    }
    const int letter = va_arg(args, int);
    const char* stage = va_arg(args, const char*);
    va_arg(args, int);  // type
    va_arg(args, int);  // code
    const int found = va_arg(args, int);
    if ((letter != 'X' && letter != 'Y') || stage == nullptr ||
        std::string_view(stage) != prediction_stage.substr(static_cast<size_t>(stage_literal))) {
        return false;
    }
    axis = letter == 'X' ? 0 : 1;
    value = found;
    return true;
}

}  // namespace workbench
