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

int fail(const std::string& message) {
    std::fprintf(stderr, "quillon-replay: %s\n", message.c_str());
    return 1;
}

// The capture whole, refused with its line as soon as it cannot be one
// (capture_reader), so that a device or an endless pipe is not read for ever.
bool read_whole(const std::string& path, std::string& text, long& error_line,
                std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    capture_reader reader;
    char buffer[64 * 1024];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (!reader.append(std::string_view(buffer, got), text)) {
            std::fclose(file);
            error_line = reader.error_line;
            error = path + ":" + std::to_string(error_line) + ": " + reader.error;
            return false;
        }
    }
    const bool bad = std::ferror(file) != 0;
    std::fclose(file);
    if (bad) {
        error = path + ": cannot read: " + std::strerror(errno);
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

}  // namespace

int check_log(const std::string& path) {
    std::string text;
    std::string error;
    long error_line = 0;
    if (!read_whole(path, text, error_line, error)) {
        return fail(error);
    }
    capture c;
    if (!read_capture(text, c, error_line, error)) {
        return fail(path + ":" + std::to_string(error_line) + ": " + error);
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

    const size_t n = c.messages.size() < replayed.size() ? c.messages.size() : replayed.size();
    for (size_t i = 0; i < n; ++i) {
        const capture_message& m = c.messages[i];
        const std::string device = std::string(1, m.priority) + "/Quillon: " + m.text;
        if (without_nan_sign(device) != without_nan_sign(replayed[i])) {
            std::printf("%s:%ld: differs\n  device: %s\n  replay: %s\n", path.c_str(), m.line,
                        device.c_str(), replayed[i].c_str());
            return 1;
        }
    }
    if (c.messages.size() > n) {
        const capture_message& m = c.messages[n];
        std::printf("%s:%ld: differs: the replay wrote nothing more\n  device: %c/Quillon: %s\n",
                    path.c_str(), m.line, m.priority, m.text.c_str());
        return 1;
    }
    if (replayed.size() > n) {
        std::printf("%s:%ld: differs: the capture ends, the replay goes on\n  replay: %s\n",
                    path.c_str(), c.lines, replayed[n].c_str());
        return 1;
    }
    std::printf("agrees: %lu events, %zu messages\n", events, c.messages.size());
    return 0;
}

}  // namespace replay
