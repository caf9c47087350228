// libinput record YAML: the document is read whole with yaml-cpp, each
// device's `events:` list is replayed in order (its `evdev:` frames of
// [SEC, USEC, TYPE, CODE, VALUE]; other entries, such as `libinput:`, are
// left alone), and the document comes out as it came in, byte for byte,
// with each value the library changed written in place of the old one.
// Where the number of digits changes, the blanks before the value give or
// take the difference, so that the columns stay aligned.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "line_reader.h"
#include "numbers.h"
#include "replay.h"

namespace replay {
namespace {

struct frame_event {
    int32_t sec;
    int32_t usec;
    uint16_t type;
    uint16_t code;
    int32_t value;
    long line;            // for messages, from 1
    size_t value_pos;     // where the value's text begins in the document
    size_t value_length;  // its length
};

struct replacement {
    size_t pos;
    size_t length;
    std::string text;
};

long line_of(const YAML::Node& node) { return static_cast<long>(node.Mark().line) + 1; }

bool read_number(const YAML::Node& node, const char* what, int64_t low, int64_t high,
                 int32_t& value, std::string& error) {
    if (!node.IsScalar() || parse_int32(node.Scalar(), value) != number_status::ok ||
        value < low || value > high) {
        error = std::string("bad ") + what + " " +
                (node.IsScalar() ? quoted(node.Scalar()) : std::string("(not a number)")) +
                ": want a decimal integer from " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
    }
    return true;
}

// The value's text in the document: where yaml-cpp marks the scalar, past
// a quote when it is quoted.
bool locate(const std::string& text, const YAML::Node& node, size_t& pos, size_t& length) {
    const int mark = node.Mark().pos;
    if (mark < 0) {
        return false;
    }
    pos = static_cast<size_t>(mark);
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        ++pos;
    }
    length = node.Scalar().size();
    return text.compare(pos, length, node.Scalar()) == 0;
}

bool collect(const std::string& text, const YAML::Node& document, std::vector<frame_event>& events,
             long& error_line, std::string& error) {
    error_line = 1;
    if (!document.IsMap()) {
        error = "not a libinput recording: the document is not a mapping";
        return false;
    }
    const YAML::Node devices = document["devices"];
    if (!devices.IsDefined() || !devices.IsSequence()) {
        error = "not a libinput recording: no devices: list";
        return false;
    }
    for (const YAML::Node& device : devices) {
        if (!device.IsMap()) {
            continue;
        }
        const YAML::Node list = device["events"];
        if (!list.IsDefined() || list.IsNull()) {
            continue;
        }
        if (!list.IsSequence()) {
            error_line = line_of(list);
            error = "events: is not a list";
            return false;
        }
        for (const YAML::Node& entry : list) {
            if (!entry.IsMap()) {
                continue;
            }
            const YAML::Node frame = entry["evdev"];
            if (!frame.IsDefined() || frame.IsNull()) {
                continue;
            }
            if (!frame.IsSequence()) {
                error_line = line_of(frame);
                error = "evdev: is not a list of events";
                return false;
            }
            for (const YAML::Node& e : frame) {
                error_line = line_of(e);
                if (!e.IsSequence() || e.size() != 5) {
                    error = "an evdev event is [SEC, USEC, TYPE, CODE, VALUE]";
                    return false;
                }
                frame_event ev;
                int32_t type = 0;
                int32_t code = 0;
                if (!read_number(e[0], "seconds", 0, INT32_MAX, ev.sec, error) ||
                    !read_number(e[1], "microseconds", 0, 999999, ev.usec, error) ||
                    !read_number(e[2], "type", 0, 0xFFFF, type, error) ||
                    !read_number(e[3], "code", 0, 0xFFFF, code, error) ||
                    !read_number(e[4], "value", INT32_MIN, INT32_MAX, ev.value, error)) {
                    return false;
                }
                ev.type = static_cast<uint16_t>(type);
                ev.code = static_cast<uint16_t>(code);
                ev.line = error_line;
                if (!locate(text, e[4], ev.value_pos, ev.value_length)) {
                    error = "cannot find the value's text in the document";
                    return false;
                }
                events.push_back(ev);
            }
        }
    }
    return true;
}

bool is_pad(char c) { return c == ' '; }

std::string spliced(const std::string& text, std::vector<replacement>& changes) {
    std::sort(changes.begin(), changes.end(),
              [](const replacement& a, const replacement& b) { return a.pos < b.pos; });
    std::string out;
    out.reserve(text.size() + changes.size());
    size_t copied = 0;
    for (const replacement& change : changes) {
        size_t begin = change.pos;
        std::string text_in = change.text;
        if (change.text.size() > change.length) {
            // Take the extra width from the padding before the value, but
            // keep one blank after a comma.
            size_t pad = 0;
            while (begin - pad > copied && is_pad(text[begin - pad - 1])) {
                ++pad;
            }
            const bool after_comma = begin - pad > 0 && text[begin - pad - 1] == ',';
            const size_t usable = pad > 0 && after_comma ? pad - 1 : pad;
            begin -= std::min(usable, change.text.size() - change.length);
        } else if (change.text.size() < change.length) {
            text_in.insert(0, change.length - change.text.size(), ' ');
        }
        out.append(text, copied, begin - copied);
        out += text_in;
        copied = change.pos + change.length;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

}  // namespace

int replay_libinput_yaml(line_reader& reader, const char* input_name, std::FILE* output,
                         run_context& context) {
    std::string text;
    for (;;) {
        const std::string_view pending = reader.pending();
        text.append(pending.data(), pending.size());
        reader.drop_pending();
        errno = 0;
        if (!reader.fill()) {
            if (!reader.at_end_of_stream()) {
                return report_line_error(input_name, 1,
                                         std::string("cannot read: ") + std::strerror(errno));
            }
            break;
        }
    }

    std::vector<frame_event> events;
    long error_line = 1;
    std::string error;
    try {
        const YAML::Node document = YAML::Load(text);
        if (!collect(text, document, events, error_line, error)) {
            return report_line_error(input_name, error_line, error);
        }
    } catch (const YAML::Exception& e) {
        return report_line_error(input_name, static_cast<long>(e.mark.line) + 1,
                                 "YAML: " + e.msg);
    }

    std::vector<replacement> changes;
    unsigned long long done = 0;
    if (context.progress != nullptr) {
        context.progress->set_total(events.size());
    }
    for (const frame_event& ev : events) {
        const int32_t value =
            replay_event(context, ev.sec, ev.usec, ev.type, ev.code, ev.value, ++done);
        if (value != ev.value) {
            changes.push_back({ev.value_pos, ev.value_length, std::to_string(value)});
        }
    }
    return write_out(output, changes.empty() ? text : spliced(text, changes)) ? 0 : 1;
}

}  // namespace replay
