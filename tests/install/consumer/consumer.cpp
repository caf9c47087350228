// A host program built against an installed libquillon: it drives the
// library with the installed stand-ins of the platform (the touch driver's
// record and the log) and checks that a stroke is filtered and traced.
#include <linux/input-event-codes.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quillon.h"
#include "quillon_host/log_sink.h"
#include "quillon_host/touch_driver.h"

namespace {

std::vector<std::string> messages;

void keep(void*, int priority, const char* tag, const char* text) {
    messages.push_back(quillon_host::brief_line(priority, tag, text));
}

bool logged(const std::string& text) {
    for (const std::string& m : messages) {
        if (m.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int32_t feed(int32_t ms, uint16_t type, uint16_t code, int32_t value) {
    input_event e;
    quillon_set_event_time(e, ms / 1000, ms % 1000 * 1000);
    e.type = type;
    e.code = code;
    e.value = value;
    touch_driver_event_filter(&e);
    return e.value;
}

}  // namespace

int main() {
    quillon_host::touch_set_record(quillon_host::default_touch_record);
    quillon_host::set_log_sink(keep, nullptr);
    setQuillonLogEnable(1);
    feed(0, EV_KEY, BTN_TOUCH, 1);
    int changed = 0;
    for (int k = 0; k < 12; ++k) {
        const int32_t x = 300 + 9 * k + (k % 2);
        changed += feed(8 * k, EV_ABS, ABS_MT_POSITION_X, x) != x;
        feed(8 * k, EV_SYN, SYN_REPORT, 0);
    }
    feed(100, EV_KEY, BTN_TOUCH, 0);
    quillon_host::set_log_sink(nullptr, nullptr);

    const bool started = logged("E/Quillon: :init success version:Quillon-zephyr-v2,");
    const bool traced = logged("D/Quillon: -X: output:type:3, code:53,");
    std::printf("%s: %zu messages, %d of 12 positions changed\n",
                started && traced && changed > 0 ? "ok" : "FAILED", messages.size(), changed);
    return started && traced && changed > 0 ? 0 : 1;
}
