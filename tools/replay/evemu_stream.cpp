// evemu-record recordings: the event lines go through the library and come
// out with their value token replaced where the library changed it; every
// other line (the device header, comments) comes out as it came in, so that
// the output is an evemu recording of the same device.
#include <string>
#include <string_view>

#include "evemu_line.h"
#include "line_reader.h"
#include "quote.h"
#include "replay.h"
#include "tuning_line.h"

namespace replay {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

enum class evemu_line_kind { event, tuning, other, unknown };

evemu_line_kind classify(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) {
        ++i;
    }
    if (i == line.size()) {
        return evemu_line_kind::other;
    }
    if (line[i] == '#') {
        return i + 1 < line.size() && line[i + 1] == '!' ? evemu_line_kind::tuning
                                                         : evemu_line_kind::other;
    }
    if (i == 0 && line.size() >= 2 && line[1] == ':') {
        if (line[0] == 'E') {
            return evemu_line_kind::event;
        }
        // Name, id, properties, bit masks, axes, LEDs and switches of the device.
        if (std::string_view("NIPBALS").find(line[0]) != std::string_view::npos) {
            return evemu_line_kind::other;
        }
    }
    return evemu_line_kind::unknown;
}

}  // namespace

int replay_evemu(line_reader& reader, const char* input_name, std::FILE* output,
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
        out_line.assign(line.data(), line.size());
        switch (classify(line)) {
            case evemu_line_kind::unknown:
                return report_line_error(input_name, reader.line_number(),
                                         "not a line of an evemu recording: " + quoted(line));
            case evemu_line_kind::tuning:
                if (!parse_tuning_line(line, call, error)) {
                    return report_line_error(input_name, reader.line_number(), error);
                }
                run_tuning_call(context, call);
                break;
            case evemu_line_kind::other:
                break;
            case evemu_line_kind::event: {
                evemu_event event;
                if (!parse_evemu_event_line(line, event, error)) {
                    return report_line_error(input_name, reader.line_number(), error);
                }
                const int32_t value =
                    replay_event(context, event.sec, event.usec, event.type, event.code,
                                 event.value, reader.bytes_consumed());
                if (value != event.value) {
                    out_line.replace(event.value_offset, event.value_length,
                                     evemu_value_text(value));
                }
                break;
            }
        }
        if (newline) {
            out_line += '\n';
        }
        if (!write_out(output, out_line)) {
            return 1;
        }
    }
}

}  // namespace replay
