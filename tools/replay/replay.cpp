#include "replay.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "line_parse.h"
#include "line_reader.h"
#include "output_format.h"
#include "quillon.h"
#include "tuning_line.h"

namespace replay {
namespace {

int report(const char* input_name, long line, const std::string& message) {
    // What was written before this line comes first on a shared terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "quillon-replay: %s:%ld: %s\n", input_name, line, message.c_str());
    return 1;
}

void run_tuning_call(const tuning_call& call) {
    switch (call.kind) {
        case tuning_kind::log_enable:
            setQuillonLogEnable(call.number);
            break;
        case tuning_kind::zephyr_level:
            setZephyrLevel(call.number);
            break;
        case tuning_kind::para:
            // The arrays have exactly the length the line gives.
            setQuillonPara(call.velocity_null ? nullptr : call.velocity.data(),
                           call.weights_null ? nullptr : call.weights.data(), call.phase,
                           call.point_count);
            break;
    }
}

}  // namespace

int replay_stream(int input, const char* input_name, std::FILE* output) {
    line_reader reader(input);
    std::string out_line;
    std::string error;
    tuning_call call;
    for (;;) {
        std::string_view line;
        bool newline = false;
        const line_reader::status status = reader.next(line, newline);
        if (status == line_reader::status::end) {
            return 0;
        }
        if (status == line_reader::status::too_long) {
            return report(input_name, reader.line_number(),
                          "line longer than " + std::to_string(line_reader::max_line) +
                              " bytes");
        }
        if (status == line_reader::status::read_error) {
            return report(input_name, reader.line_number() + 1,
                          std::string("cannot read: ") + std::strerror(errno));
        }

        switch (classify_line(line)) {
            case line_kind::blank:
            case line_kind::comment:
                continue;
            case line_kind::tuning:
                if (!parse_tuning_line(line, call, error)) {
                    return report(input_name, reader.line_number(), error);
                }
                run_tuning_call(call);
                continue;
            case line_kind::event:
                break;
        }

        event_line parsed;
        if (!parse_event_line(line, parsed, error)) {
            return report(input_name, reader.line_number(), error);
        }
        input_event event;
        event.tv_sec = parsed.sec;
        event.tv_usec = parsed.usec;
        event.type = parsed.type;
        event.code = parsed.code;
        event.value = parsed.value;
        touch_driver_event_filter(&event);

        format_output(line, parsed, event.value, out_line);
        if (newline) {
            out_line += '\n';
        }
        if (std::fwrite(out_line.data(), 1, out_line.size(), output) != out_line.size()) {
            std::fprintf(stderr, "quillon-replay: cannot write the output: %s\n",
                         std::strerror(errno));
            return 1;
        }
    }
}

}  // namespace replay
