#include "replay.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "line_parse.h"
#include "line_reader.h"
#include "output_format.h"
#include "tuning_line.h"

namespace replay {

int report_line_error(const char* input_name, long line, const std::string& message) {
    // What was written before this line comes first on a shared terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "quillon-replay: %s:%ld: %s\n", input_name, line, message.c_str());
    return 1;
}

bool next_line(line_reader& reader, const char* input_name, std::string_view& line,
               bool& newline, int& status) {
    switch (reader.next(line, newline)) {
        case line_reader::status::end:
            status = 0;
            return false;
        case line_reader::status::too_long:
            status = report_line_error(input_name, reader.line_number(),
                                       "line longer than " +
                                           std::to_string(line_reader::max_line) + " bytes");
            return false;
        case line_reader::status::read_error:
            status = report_line_error(input_name, reader.line_number() + 1,
                                       std::string("cannot read: ") + std::strerror(errno));
            return false;
        case line_reader::status::line:
            break;
    }
    return true;
}

bool write_out(std::FILE* output, const std::string& text) {
    if (output == nullptr ||
        std::fwrite(text.data(), 1, text.size(), output) == text.size()) {
        return true;
    }
    std::fprintf(stderr, "quillon-replay: cannot write the output: %s\n", std::strerror(errno));
    return false;
}

int replay_stream(int input, const char* input_name, std::FILE* output, run_context& context,
                  recording_form* found) {
    line_reader reader(input);
    // Enough of the stream to see its first line that is not a comment.
    recording_form form = detect_form(reader.pending(), false);
    while (form == recording_form::undecided) {
        errno = 0;
        if (!reader.fill()) {
            if (!reader.at_end_of_stream() && errno != 0 &&
                reader.pending().size() < line_reader::max_line) {
                return report_line_error(input_name, 1,
                                         std::string("cannot read: ") + std::strerror(errno));
            }
            form = detect_form(reader.pending(), true);
            if (form == recording_form::undecided) {
                form = recording_form::getevent;  // only comments: nothing to replay
            }
            break;
        }
        form = detect_form(reader.pending(), false);
    }
    if (found != nullptr) {
        *found = form;
    }
    switch (form) {
        case recording_form::evemu:
            return replay_evemu(reader, input_name, output, context);
        case recording_form::libinput_yaml:
            return replay_libinput_yaml(reader, input_name, output, context);
        case recording_form::getevent:
        case recording_form::undecided:
            break;
    }
    return replay_getevent(reader, input_name, output, context);
}

int replay_getevent(line_reader& reader, const char* input_name, std::FILE* output,
                    run_context& context) {
    std::string out_line;
    std::string error;
    tuning_call call;
    for (;;) {
        std::string_view line;
        bool newline = false;
        int status = 0;
        if (!next_line(reader, input_name, line, newline, status)) {
            return status;
        }

        switch (classify_line(line)) {
            case line_kind::blank:
            case line_kind::comment:
            case line_kind::header:
                continue;
            case line_kind::tuning:
                if (!parse_tuning_line(line, call, error)) {
                    return report_line_error(input_name, reader.line_number(), error);
                }
                run_tuning_call(context, call);
                continue;
            case line_kind::event:
                break;
        }

        event_line parsed;
        if (!parse_event_line(line, parsed, error)) {
            return report_line_error(input_name, reader.line_number(), error);
        }
        const int32_t value = replay_event(context, parsed.sec, parsed.usec, parsed.type,
                                           parsed.code, parsed.value, reader.bytes_consumed());
        format_output(line, parsed, value, out_line);
        if (newline) {
            out_line += '\n';
        }
        if (!write_out(output, out_line)) {
            return 1;
        }
    }
}

}  // namespace replay
