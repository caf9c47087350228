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

// The library's trace of an event before and after the prediction.
constexpr const char* prediction_trace_format =
    "-%c:predic %s:type:%d, code:%d, value:%d, time:%ld.%06ld";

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

bool is_prediction_trace_format(const char* format) {
    return std::strcmp(format, prediction_trace_format) == 0;
}

bool prediction_trace_arguments(va_list args, int& axis, int32_t& value) {
    const int letter = va_arg(args, int);
    const char* stage = va_arg(args, const char*);
    va_arg(args, int);  // type
    va_arg(args, int);  // code
    const int found = va_arg(args, int);
    if ((letter != 'X' && letter != 'Y') || stage == nullptr || std::strcmp(stage, "after") != 0) {
        return false;
    }
    axis = letter == 'X' ? 0 : 1;
    value = found;
    return true;
}

}  // namespace workbench
