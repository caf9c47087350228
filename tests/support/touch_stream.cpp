/*
 * Builds a list of timed touch events and prints such lists in the two getevent text forms. Every
 * builder call ends in event(), which stamps the entry with the current clock; only wait() moves
 * that clock, so events added between two waits share one time. The printing functions work on any
 * list of events, whether or not a touch_stream made it.
 */
#include "support/touch_stream.h"

#include <linux/input-event-codes.h>

#include <cstdio>
#include <stdexcept>

namespace qt {

touch_stream::touch_stream(int32_t start_ms, int32_t frame_ms, touch_order order)
    : ms_(start_ms), frame_ms_(frame_ms), order_(order) {}

// Does not advance the clock. With the default start and frame length, down() is stamped 10000, a
// following move() 10008 and up() 10016. Another down() straight after that would also be at
// 10016, so a pause between strokes needs wait().
touch_stream& touch_stream::down(int32_t x, int32_t y, int32_t tracking_id) {
    if (order_ == touch_order::key_first) {
        event(EV_KEY, BTN_TOUCH, 1);
    }
    event(EV_ABS, ABS_MT_TRACKING_ID, tracking_id);
    position(x, y);
    if (order_ == touch_order::kernel) {
        event(EV_KEY, BTN_TOUCH, 1);
    }
    return sync();
}

touch_stream& touch_stream::move(int32_t x, int32_t y) {
    return wait(frame_ms_).position(x, y).sync();
}

// No position is sent with the lift; the finger's last X and Y stand.
touch_stream& touch_stream::up() {
    wait(frame_ms_);
    event(EV_ABS, ABS_MT_TRACKING_ID, -1);
    event(EV_KEY, BTN_TOUCH, 0);
    return sync();
}

touch_stream& touch_stream::wait(int32_t ms) {
    ms_ += ms;
    return *this;
}

touch_stream& touch_stream::position(int32_t x, int32_t y) {
    event(EV_ABS, ABS_MT_POSITION_X, x);
    return event(EV_ABS, ABS_MT_POSITION_Y, y);
}

touch_stream& touch_stream::sync() {
    return event(EV_SYN, SYN_REPORT, 0);
}

touch_stream& touch_stream::event(uint16_t type, uint16_t code, int32_t value) {
    events_.push_back({ms_, type, code, value});
    return *this;
}

namespace {

// 10008 ms is split into 10 s and 8000 us. The fraction is padded to six digits, giving 10.008000;
// without the padding it would read as 10.8000.
std::string stamp(int32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "[%8d.%06d] ", ms / 1000, (ms % 1000) * 1000);
    return text;
}

// Throws rather than printing a number, so a test cannot feed a tool a labelled line with a
// made-up label.
const char* type_label(uint16_t type) {
    switch (type) {
        case EV_SYN: return "EV_SYN";
        case EV_KEY: return "EV_KEY";
        case EV_ABS: return "EV_ABS";
        default: break;
    }
    throw std::invalid_argument("no getevent label for event type " + std::to_string(type));
}

// The type has to be checked along with the code, because code numbers are reused between types:
// SYN_REPORT and ABS_X are both 0.
const char* code_label(uint16_t type, uint16_t code) {
    if (type == EV_SYN && code == SYN_REPORT) {
        return "SYN_REPORT";
    }
    if (type == EV_KEY && code == BTN_TOUCH) {
        return "BTN_TOUCH";
    }
    if (type == EV_ABS) {
        switch (code) {
            case ABS_MT_SLOT: return "ABS_MT_SLOT";
            case ABS_MT_POSITION_X: return "ABS_MT_POSITION_X";
            case ABS_MT_POSITION_Y: return "ABS_MT_POSITION_Y";
            case ABS_MT_TRACKING_ID: return "ABS_MT_TRACKING_ID";
            default: break;
        }
    }
    throw std::invalid_argument("no getevent label for code " + std::to_string(code) + " of type " +
                                std::to_string(type));
}

}  // namespace

std::string getevent_line(int32_t sec, int32_t usec, uint16_t type, uint16_t code, int32_t value) {
    char line[64];
    // The cast prints a negative value as its 32-bit pattern: the lift's tracking id -1 becomes
    // ffffffff.
    std::snprintf(line, sizeof line, "[%8d.%06d] %04x %04x %08x", sec, usec, type, code,
                  static_cast<uint32_t>(value));
    return line;
}

std::string labelled_lines(const std::vector<ev>& events) {
    std::string text;
    for (const ev& e : events) {
        char value[32];
        // Only a key's 0 and 1 have words. A key value of 2 falls through to 00000002, and so does
        // a 1 under any other type, as 00000001.
        if (e.type == EV_KEY && (e.value == 0 || e.value == 1)) {
            std::snprintf(value, sizeof value, "%s", e.value == 1 ? "DOWN" : "UP");
        } else {
            std::snprintf(value, sizeof value, "%08x", static_cast<uint32_t>(e.value));
        }
        char body[96];
        // The value is padded too, so each line ends in spaces before its line feed.
        std::snprintf(body, sizeof body, "%-12s %-20s %-20s", type_label(e.type),
                      code_label(e.type, e.code), value);
        text += stamp(e.ms) + body + "\n";
    }
    return text;
}

std::string numeric_lines(const std::vector<ev>& events) {
    std::string text;
    for (const ev& e : events) {
        // No labels are looked up here, so any type and code is accepted.
        text += getevent_line(e.ms / 1000, (e.ms % 1000) * 1000, e.type, e.code, e.value) + "\n";
    }
    return text;
}

}  // namespace qt
