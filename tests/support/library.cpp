/*
 * Turns test streams into input_event values, passes them through the driver's filter and collects
 * what is logged on the way. A stream goes through input_events(), at_ms() and event(), and feed()
 * then hands over one event at a time. The log sink and the touch record are set through free
 * functions, outside any object here: the record should be in place before the first event, and
 * one log_capture at a time should own the sink, since its destructor unsets it whoever set it
 * last.
 */
#include "support/library.h"

#include "quillon_host/log_sink.h"

namespace qt {

input_event event(int32_t sec, int32_t usec, uint16_t type, uint16_t code, int32_t value) {
    input_event e;
    quillon_set_event_time(e, sec, usec);
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}

// 1234 ms becomes 1 s and 234000 us.
input_event at_ms(int32_t ms, uint16_t type, uint16_t code, int32_t value) {
    return event(ms / 1000, (ms % 1000) * 1000, type, code, value);
}

std::vector<input_event> input_events(const std::vector<ev>& events) {
    std::vector<input_event> out;
    out.reserve(events.size());
    for (const ev& e : events) {
        out.push_back(at_ms(e.ms, e.type, e.code, e.value));
    }
    return out;
}

// The filter rewrites its argument in place. That is this function's own copy, so the caller sees
// a change only in the returned value.
int32_t feed(input_event e) {
    touch_driver_event_filter(&e);
    return e.value;
}

log_capture::log_capture() {
    quillon_host::set_log_sink(&log_capture::receive, this);
}

log_capture::~log_capture() {
    quillon_host::set_log_sink(nullptr, nullptr);
}

std::vector<std::string> log_capture::take() {
    // With five lines collected and taken_ at 3, this copies the last two. lines() still shows all
    // five.
    std::vector<std::string> recent(lines_.begin() + static_cast<long>(taken_), lines_.end());
    taken_ = lines_.size();
    return recent;
}

// Static, so that it fits a plain function pointer; the context is the `this` that the constructor
// registered.
void log_capture::receive(void* context, int priority, const char* tag, const char* text) {
    static_cast<log_capture*>(context)->lines_.push_back(
        quillon_host::brief_line(priority, tag, text));
}

std::vector<std::string> traces_starting(const std::vector<std::string>& lines,
                                         const std::string& prefix) {
    const std::string debug = "D/Quillon: ";
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        // This check must come first: compare() throws when its start lies past the end of a line
        // shorter than the tag.
        if (line.compare(0, debug.size(), debug) == 0 &&
            line.compare(debug.size(), prefix.size(), prefix) == 0) {
            found.push_back(line.substr(debug.size()));
        }
    }
    return found;
}

void use_default_device() {
    quillon_host::touch_set_record(quillon_host::default_touch_record);
}

void use_device(const int32_t fields[quillon_host::TOUCH_RECORD_FIELDS]) {
    quillon_host::touch_set_record(fields);
}

void start_library(bool trace) {
    use_default_device();
    feed(event(0, 0, EV_SYN, SYN_REPORT, 0));
    if (trace) {
        setQuillonLogEnable(1);
    }
}

}  // namespace qt
