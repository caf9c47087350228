#include "replay_core/check_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "forms/logcat.h"
#include "forms/numbers.h"
#include "quillon.h"
#include "quillon_host/log_sink.h"
#include "quillon_host/properties.h"
#include "quillon_host/touch_driver.h"
#include "tuning/device_record.h"

namespace replay {
namespace {

// The statuses: the capture agrees, differs, or cannot be checked.
constexpr int agrees = 0;
constexpr int differs = 1;
constexpr int cannot_check = 2;

int cannot(const std::string& message) {
    std::fprintf(stderr, "quillon-replay: %s\n", message.c_str());
    return cannot_check;
}

// The capture whole, refused with its line as soon as it cannot be one
// (capture_reader), so that a device or an endless pipe is not read for ever.
// "-" is standard input; `name` names the capture in messages.
bool read_whole(const std::string& path, const std::string& name, std::string& text,
                long& error_line, std::string& error) {
    const bool from_stdin = path == "-";
    std::FILE* file = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = name + ": cannot open: " + std::strerror(errno);
        return false;
    }
    capture_reader reader;
    char buffer[64 * 1024];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (!reader.append(std::string_view(buffer, got), text)) {
            if (!from_stdin) {
                std::fclose(file);
            }
            error_line = reader.error_line;
            error = name + ":" + std::to_string(error_line) + ": " + reader.error;
            return false;
        }
    }
    const bool bad = std::ferror(file) != 0;
    if (!from_stdin) {
        std::fclose(file);
    }
    if (bad) {
        error = name + ": cannot read: " + std::strerror(errno);
        return false;
    }
    return true;
}

void collect(void* data, int priority, const char* tag, const char* text) {
    static_cast<std::vector<std::string>*>(data)->push_back(
        quillon_host::brief_line(priority, tag, text));
}

// The host's stand-ins as the device's start-up found them.
void set_up_platform(const capture_startup& startup) {
    switch (startup.device) {
        case capture_device::record:
            quillon_host::touch_set_record(startup.record);
            break;
        case capture_device::disabled: {
            int32_t record[RECORD_FIELDS];
            std::memcpy(record, quillon_host::default_touch_record, sizeof record);
            record[RECORD_ENABLE] = 0;
            quillon_host::touch_set_record(record);
            break;
        }
        case capture_device::absent:
            quillon_host::touch_set_mode(quillon_host::touch_mode::absent);
            break;
        case capture_device::ioctl_error:
            quillon_host::touch_set_mode(quillon_host::touch_mode::ioctl_error);
            break;
    }
    if (!startup.platform.empty()) {
        quillon_host::set_property("ro.hardware", startup.platform);
        quillon_host::set_property("sys.input.TouchZephyrLevel",
                                   std::to_string(startup.platform_level));
    }
}

// x86 prints the default NaN as "-nan", the 32-bit ARM device as "nan".
std::string without_nan_sign(std::string line) {
    size_t at = 0;
    while ((at = line.find("-nan", at)) != std::string::npos) {
        line.erase(at, 1);
    }
    return line;
}

// The device's message as the replay writes it.
std::string device_line(const capture_message& m) {
    return std::string(1, m.priority) + "/Quillon: " + m.text;
}

// The replay's messages from `r` on agree with the device's from `d` on,
// for as many as `span` of them or to the end of either (at least one).
bool agree_from(const std::vector<capture_message>& device, size_t d,
                const std::vector<std::string>& replayed, size_t r, size_t span) {
    size_t compared = 0;
    for (; compared < span && d < device.size() && r < replayed.size(); ++compared, ++d, ++r) {
        if (without_nan_sign(device_line(device[d])) != without_nan_sign(replayed[r])) {
            return false;
        }
    }
    return compared > 0 && (compared == span || (d == device.size() && r == replayed.size()));
}

// Why a capture that was read holds nothing to check, or empty.
std::string nothing_to_check(const capture& c, unsigned long events) {
    if (c.messages.empty()) {
        return "no message of the library (tag Quillon) in the capture";
    }
    if (events != 0) {
        return "";
    }
    size_t debug = 0;
    for (const capture_message& m : c.messages) {
        debug += m.priority == 'D';
    }
    if (debug == 0) {
        return "no trace of an event and no message below error priority: a capture filtered "
               "by priority (as with -s Quillon:E or *:I) leaves out the traces, which are at "
               "debug priority (capture with -s Quillon), or no touch followed the start-up";
    }
    return "no trace of an event: no touch followed the start-up";
}

}  // namespace

int check_log(const std::string& path) {
    const std::string name = path == "-" ? "<stdin>" : path;
    std::string text;
    std::string error;
    long error_line = 0;
    if (!read_whole(path, name, text, error_line, error)) {
        return cannot(error);
    }
    capture c;
    if (!read_capture(text, c, error_line, error)) {
        return cannot(name + ":" + std::to_string(error_line) + ": " + error);
    }

    set_up_platform(c.startup);
    std::vector<std::string> replayed;
    quillon_host::set_log_sink(collect, &replayed);
    unsigned long events = 0;
    for (const capture_step& step : c.steps) {
        const document_event& ev = step.event;
        if (ev.is_call) {
            if (ev.call_kind == tuning_kind::log_enable) {
                setQuillonLogEnable(ev.call_number);
            } else {
                setZephyrLevel(ev.call_number);
            }
            continue;
        }
        input_event e;
        quillon_set_event_time(e, ev.sec, ev.usec);
        e.type = ev.type;
        e.code = ev.code;
        e.value = ev.value;
        touch_driver_event_filter(&e);
        if (!step.rebuilt) {
            ++events;
        }
    }
    quillon_host::set_log_sink(nullptr, nullptr);

    const std::string nothing = nothing_to_check(c, events);
    if (!nothing.empty()) {
        return cannot(name + ": nothing to check: " + nothing);
    }

    // A line lost from the capture, or one too many in it, is told as such
    // when the messages after it agree again.
    constexpr size_t agreeing_after = 3;
    const std::vector<capture_message>& device = c.messages;
    size_t d = 0;
    size_t r = 0;
    while (d < device.size() && r < replayed.size()) {
        if (agree_from(device, d, replayed, r, 1)) {
            ++d;
            ++r;
            continue;
        }
        const capture_message& m = device[d];
        if (agree_from(device, d, replayed, r + 1, agreeing_after)) {
            std::printf("%s:%ld: missing: the replay wrote a message here that the capture lacks\n"
                        "  replay: %s\n",
                        name.c_str(), m.line, replayed[r].c_str());
        } else if (agree_from(device, d + 1, replayed, r, agreeing_after)) {
            std::printf("%s:%ld: differs: a message the replay did not write\n  device: %s\n",
                        name.c_str(), m.line, device_line(m).c_str());
        } else {
            std::printf("%s:%ld: differs\n  device: %s\n  replay: %s\n", name.c_str(), m.line,
                        device_line(m).c_str(), replayed[r].c_str());
        }
        return differs;
    }
    if (d < device.size()) {
        const capture_message& m = device[d];
        std::printf("%s:%ld: differs: the replay wrote nothing more\n  device: %s\n",
                    name.c_str(), m.line, device_line(m).c_str());
        return differs;
    }
    if (r < replayed.size()) {
        std::printf("%s:%ld: missing: the capture ends, the replay goes on\n  replay: %s\n",
                    name.c_str(), c.lines + 1, replayed[r].c_str());
        return differs;
    }
    std::printf("agrees: %lu events, %zu messages\n", events, c.messages.size());
    return agrees;
}

}  // namespace replay
