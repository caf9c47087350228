// The tests' touch streams: the frames each order of the touch-down gives,
// and both getevent forms read back by the recording reader as built.
#include "support/touch_stream.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <sstream>
#include <string>
#include <vector>

#include "forms/getevent.h"

namespace {

// An event without its time, so that one expected list serves whatever the start and step of the
// stream; the times are checked on their own.
struct event_case {
    uint16_t type, code;
    int32_t value;
};

std::vector<event_case> kinds(const std::vector<qt::ev>& events) {
    std::vector<event_case> out;
    for (const qt::ev& e : events) {
        out.push_back({e.type, e.code, e.value});
    }
    return out;
}

// Comparing two vectors looks this up through the element's namespace, so it has to stay in the
// same namespace as event_case.
bool operator==(const event_case& a, const event_case& b) {
    return a.type == b.type && a.code == b.code && a.value == b.value;
}

TEST(TouchStream, TouchDownInEitherOrderAndTheSameLift) {
    const event_case tracking{EV_ABS, ABS_MT_TRACKING_ID, 4}, x{EV_ABS, ABS_MT_POSITION_X, 10},
        y{EV_ABS, ABS_MT_POSITION_Y, 20}, key{EV_KEY, BTN_TOUCH, 1}, sync{EV_SYN, SYN_REPORT, 0};
    // A move repeats neither the tracking id nor the key: only the two positions and the sync that
    // closes the frame.
    const std::vector<event_case> frame{
        {EV_ABS, ABS_MT_POSITION_X, 11}, {EV_ABS, ABS_MT_POSITION_Y, 19}, sync};
    // The lift is a tracking id of -1 and the key at 0, in this order even when the key came first
    // on the way down.
    const std::vector<event_case> lift{
        {EV_ABS, ABS_MT_TRACKING_ID, -1}, {EV_KEY, BTN_TOUCH, 0}, sync};
    struct order_case {
        qt::touch_order order;
        std::vector<event_case> down;
    };
    const order_case orders[] = {{qt::touch_order::kernel, {tracking, x, y, key, sync}},
                                 {qt::touch_order::key_first, {key, tracking, x, y, sync}}};
    for (const order_case& c : orders) {
        qt::touch_stream s(990, 16, c.order);
        s.down(10, 20, 4).move(11, 19).up();
        std::vector<event_case> expected = c.down;
        expected.insert(expected.end(), frame.begin(), frame.end());
        expected.insert(expected.end(), lift.begin(), lift.end());
        EXPECT_TRUE(kinds(s.events()) == expected);
        // Each frame one step after the last: 990, 1006, 1022 ms.
        EXPECT_EQ(s.events().front().ms, 990);
        // Both orders of the touch-down take five events, 0 to 4, so index 5 is the first event of
        // the move.
        EXPECT_EQ(s.events()[5].ms, 1006);
        EXPECT_EQ(s.events().back().ms, 1022);
    }
}

TEST(TouchStream, BothGeteventFormsReadBackAsBuilt) {
    // Starting at 59999 ms, the first step of 8 ms crosses a whole second: 59 s 999000 us is
    // followed by 60 s 7000 us, which shows a lost carry or lost leading zeros. The -5 and
    // 2147483647 further on do the same for the sign and the upper end of a value.
    qt::touch_stream s(59999, 8);
    s.down(300, 900, 7).move(290, 905).wait(0).position(-5, 2147483647);
    s.event(EV_ABS, ABS_MT_SLOT, 1).event(EV_KEY, BTN_TOUCH, 2).sync().wait(-3).up();
    const std::string forms[] = {qt::labelled_lines(s.events()), qt::numeric_lines(s.events())};
    for (const std::string& text : forms) {
        std::istringstream lines(text);
        std::string line;
        // Lines and events are walked in step, one line for each event, so a missing line stops
        // the test at the event it belongs to.
        for (const qt::ev& e : s.events()) {
            ASSERT_TRUE(std::getline(lines, line));
            SCOPED_TRACE(line);
            replay::event_line read;
            std::string error;
            ASSERT_TRUE(replay::parse_event_line(line, read, error)) << error;
            EXPECT_EQ(read.sec, e.ms / 1000);
            EXPECT_EQ(read.usec, e.ms % 1000 * 1000);
            EXPECT_EQ(read.type, e.type);
            EXPECT_EQ(read.code, e.code);
            EXPECT_EQ(read.value, e.value);
        }
        // The loop above ends with the events, so only this read notices surplus lines.
        EXPECT_FALSE(std::getline(lines, line)) << "a line more than events";
    }
    // The labelled form names only the codes of a touch stream.
    EXPECT_THROW(qt::labelled_lines({{0, EV_ABS, ABS_MT_PRESSURE, 1}}), std::invalid_argument);
}

}  // namespace
