// Helpers for driving the library through its exported entry points in a
// test: events, the touch driver's record, and the messages written.
#ifndef QUILLON_TEST_LIBRARY_H
#define QUILLON_TEST_LIBRARY_H

#include <linux/input-event-codes.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quillon.h"
#include "quillon_host/touch_driver.h"
#include "support/touch_stream.h"

namespace qt {

// Short names of the two coordinate codes the tests feed most.
constexpr uint16_t X = ABS_MT_POSITION_X;
constexpr uint16_t Y = ABS_MT_POSITION_Y;

input_event event(int32_t sec, int32_t usec, uint16_t type, uint16_t code, int32_t value);
// An event at a time given in milliseconds.
input_event at_ms(int32_t ms, uint16_t type, uint16_t code, int32_t value);

// A test stream's events for the entry point, each at its time.
std::vector<input_event> input_events(const std::vector<ev>& events);

// Runs one event through the entry point and returns its value afterwards.
int32_t feed(input_event e);

// Collects every message the library writes, as "P/TAG: text"
// ("E/Quillon: text"), from its construction on.
class log_capture {
public:
    log_capture();
    ~log_capture();
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    // The lines written since the last call of take().
    std::vector<std::string> take();
    void clear() {
        lines_.clear();
        taken_ = 0;
    }

private:
    static void receive(void* context, int priority, const char* tag, const char* text);
    std::vector<std::string> lines_;
    size_t taken_ = 0;
};

// The texts (without the "D/Quillon: " tag) of the debug lines among
// `lines` that begin with `prefix`, in the order written.
std::vector<std::string> traces_starting(const std::vector<std::string>& lines,
                                         const std::string& prefix);

// The record the replay tool uses by default: enabled, density 146, the
// load-time weight rows and thresholds 10, 30, 40.
void use_default_device();
// The default record with single fields replaced.
void use_device(const int32_t fields[quillon_host::TOUCH_RECORD_FIELDS]);

// Runs the start-up with the default device (through one SYN event) and
// switches tracing on when asked.
void start_library(bool trace = false);

}  // namespace qt

#endif
