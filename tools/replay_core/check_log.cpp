#include "replay_core/check_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "forms/logcat.h"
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

// The host's stand-ins as the device's start-up found them.
void set_up_platform(const capture_startup& startup) {
    switch (startup.device) {
        case capture_device::record: quillon_host::touch_set_record(startup.record); break;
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
template <typename Device, typename Replayed>
bool agree_from(const Device& device, size_t d, const Replayed& replayed, size_t r, size_t span) {
    size_t compared = 0;
    for (; compared < span && d < device.size() && r < replayed.size(); ++compared, ++d, ++r) {
        if (without_nan_sign(device_line(device[d])) != without_nan_sign(replayed[r])) {
            return false;
        }
    }
    return compared > 0 && (compared == span || (d == device.size() && r == replayed.size()));
}

// Why a capture that was read holds nothing to check, or empty.
std::string nothing_to_check(size_t messages, size_t debug, unsigned long events) {
    if (messages == 0) {
        return "no message of the library (tag Quillon) in the capture";
    }
    if (events != 0) {
        return "";
    }
    if (debug == 0) {
        return "no trace of an event and no message below error priority: a capture filtered "
               "by priority (as with -s Quillon:E or *:I) leaves out the traces, which are at "
               "debug priority (capture with -s Quillon), or no touch followed the start-up";
    }
    return "no trace of an event: no touch followed the start-up";
}

// A line lost from the capture, or one too many in it, is told as such
// when this many messages after it agree again.
constexpr size_t agreeing_after = 3;
// The messages on each side from a difference on that tell which it is.
constexpr size_t window_after_difference = agreeing_after + 1;

// The capture replayed as it is read and compared message by message: the
// device's messages not yet compared (those of the events whose steps are
// still held back: the one being traced, a touch-down waiting for a time)
// and the replay's, no more.
class checker : public capture_parser::sink {
public:
    explicit checker(const std::string& name) : name_(name), parser_(*this, true) {
        quillon_host::set_log_sink(collect, this);
    }
    ~checker() override { quillon_host::set_log_sink(nullptr, nullptr); }
    checker(const checker&) = delete;
    checker& operator=(const checker&) = delete;

    capture_parser& parser() { return parser_; }

    void message(const capture_message& m) override {
        ++messages_;
        debug_ += m.priority == 'D';
        if (!decided_) {
            device_.push_back(m);
        }
    }

    void step(const capture_step& step) override {
        if (!platform_set_) {
            // The start-up is over before the first step comes.
            set_up_platform(parser_.startup());
            platform_set_ = true;
        }
        const document_event& ev = step.event;
        if (ev.is_call) {
            if (ev.call_kind == tuning_kind::log_enable) {
                setQuillonLogEnable(ev.call_number);
            } else {
                setZephyrLevel(ev.call_number);
            }
            return;
        }
        input_event e;
        quillon_set_event_time(e, ev.sec, ev.usec);
        e.type = ev.type;
        e.code = ev.code;
        e.value = ev.value;
        touch_driver_event_filter(&e);
        if (!step.rebuilt) {
            ++events_;
        }
    }

    // After each line: true with the status when the check is over
    // (a difference, once an event shows there is something to check).
    bool over(int& status) {
        compare(false);
        if (decided_ && events_ != 0) {
            std::fputs(report_.c_str(), stdout);
            status = differs;
            return true;
        }
        return false;
    }

    // At the end of a capture read whole.
    int end() {
        const std::string nothing = nothing_to_check(messages_, debug_, events_);
        if (!nothing.empty()) {
            return cannot(name_ + ": nothing to check: " + nothing);
        }
        compare(true);
        if (decided_) {
            std::fputs(report_.c_str(), stdout);
            return differs;
        }
        std::printf("agrees: %lu events, %zu messages\n", events_, messages_);
        return agrees;
    }

private:
    static void collect(void* data, int priority, const char* tag, const char* text) {
        checker& c = *static_cast<checker*>(data);
        if (!c.decided_) {
            c.replayed_.push_back(quillon_host::brief_line(priority, tag, text));
        }
    }

    // The messages that agree let go; a difference told once the messages
    // after it are there (or the capture ended).
    void compare(bool at_end) {
        if (decided_) {
            return;
        }
        while (!device_.empty() && !replayed_.empty() && agree_from(device_, 0, replayed_, 0, 1)) {
            device_.pop_front();
            replayed_.pop_front();
        }
        if (!device_.empty() && !replayed_.empty()) {
            if (!at_end && (device_.size() < window_after_difference ||
                            replayed_.size() < window_after_difference)) {
                return;
            }
            const capture_message& m = device_.front();
            if (agree_from(device_, 0, replayed_, 1, agreeing_after)) {
                decide(name_ + ":" + std::to_string(m.line) +
                       ": missing: the replay wrote a message here that the capture lacks\n"
                       "  replay: " +
                       replayed_.front() + "\n");
            } else if (agree_from(device_, 1, replayed_, 0, agreeing_after)) {
                decide(name_ + ":" + std::to_string(m.line) +
                       ": differs: a message the replay did not write\n  device: " +
                       device_line(m) + "\n");
            } else {
                decide(name_ + ":" + std::to_string(m.line) + ": differs\n  device: " +
                       device_line(m) + "\n  replay: " + replayed_.front() + "\n");
            }
            return;
        }
        if (!at_end) {
            return;
        }
        if (!device_.empty()) {
            const capture_message& m = device_.front();
            decide(name_ + ":" + std::to_string(m.line) +
                   ": differs: the replay wrote nothing more\n  device: " + device_line(m) + "\n");
        } else if (!replayed_.empty()) {
            decide(name_ + ":" + std::to_string(parser_.lines() + 1) +
                   ": missing: the capture ends, the replay goes on\n  replay: " +
                   replayed_.front() + "\n");
        }
    }

    // The first difference is known: nothing more is kept.
    void decide(std::string report) {
        report_ = std::move(report);
        decided_ = true;
        device_.clear();
        replayed_.clear();
    }

    const std::string& name_;
    capture_parser parser_;
    std::deque<capture_message> device_;
    std::deque<std::string> replayed_;
    size_t messages_ = 0;
    size_t debug_ = 0;
    unsigned long events_ = 0;
    bool platform_set_ = false;
    bool decided_ = false;
    std::string report_;
};

// Reads the capture in pieces, hands it to `check` line by line and keeps
// only the unfinished last line; a piece that shows it cannot be a capture
// (capture_reader) stops it where it goes wrong, so that a device or an
// endless pipe is not read for ever. "-" is standard input.
int check_stream(std::FILE* file, const std::string& name, checker& check) {
    capture_parser& parser = check.parser();
    capture_reader reader;
    std::string partial;
    int status = 0;
    const auto take_line = [&](std::string_view line) {
        if (!parser.line(line, 0)) {
            status = cannot(name + ":" + std::to_string(parser.error_line) + ": " + parser.error);
            return true;
        }
        return check.over(status);
    };
    char buffer[64 * 1024];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        const size_t passed = reader.accept(std::string_view(buffer, got));
        std::string_view piece(buffer, passed);
        for (size_t end = piece.find('\n'); end != std::string_view::npos; end = piece.find('\n')) {
            bool done = false;
            if (partial.empty()) {
                done = take_line(piece.substr(0, end));
            } else {
                partial.append(piece.data(), end);
                done = take_line(partial);
                partial.clear();
            }
            if (done) {
                return status;
            }
            piece.remove_prefix(end + 1);
        }
        partial.append(piece.data(), piece.size());
        if (passed < got) {
            return cannot(name + ":" + std::to_string(reader.error_line) + ": " + reader.error);
        }
    }
    if (std::ferror(file) != 0) {
        return cannot(name + ": cannot read: " + std::strerror(errno));
    }
    if (!partial.empty() && take_line(partial)) {
        return status;
    }
    if (!parser.finish()) {
        return cannot(name + ":" + std::to_string(parser.error_line) + ": " + parser.error);
    }
    return check.end();
}

}  // namespace

int check_log(const std::string& path) {
    const std::string name = path == "-" ? "<stdin>" : path;
    const bool from_stdin = path == "-";
    std::FILE* file = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return cannot(name + ": cannot open: " + std::strerror(errno));
    }
    int status = 0;
    {
        checker check(name);
        status = check_stream(file, name, check);
    }
    if (!from_stdin) {
        std::fclose(file);
    }
    return status;
}

}  // namespace replay
