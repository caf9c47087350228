// The debug-trace switch: its message, and the low byte deciding the traces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library.h"

using strings = std::vector<std::string>;

// Sets the trace switch, feeds a position event and compares the captured log. The switch's own
// message comes with the full argument whether or not traces follow. A value turns traces on when
// its low byte is not zero: 256 and -256 end in a zero byte, 257 and -1 do not.
TEST(LogEnable, TheLowByteSwitchesTracesAndTheMessageShowsTheArgument) {
    const struct {
        int32_t enable;
        bool traces;
    } cases[] = {
        {1, true}, {0, false}, {256, false}, {257, true}, {-1, true}, {-256, false},
    };
    qt::start_library();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enable);
        qt::log_capture log;
        setQuillonLogEnable(c.enable);
        qt::feed(qt::event(1, 0, EV_ABS, qt::X, 7));
        strings expected = {"E/Quillon: setQuillon LOG Enable prameter: " +
                            std::to_string(c.enable)};
        if (c.traces) {
            expected.push_back("D/Quillon: -X: output:type:3, code:53, value:7, time:1.000000");
        }
        EXPECT_EQ(log.lines(), expected);
    }
}

TEST(LogEnable, WorksBeforeTheFirstEvent) {
    qt::log_capture log;
    setQuillonLogEnable(1);
    // The switch is set before the device on purpose: the trace expected below shows that choosing
    // a device keeps it.
    qt::use_default_device();
    qt::feed(qt::event(0, 0, EV_ABS, qt::Y, 3));
    EXPECT_EQ(log.lines().front(), "E/Quillon: setQuillon LOG Enable prameter: 1");
    EXPECT_EQ(log.lines().back(), "D/Quillon: -Y: output:type:3, code:54, value:3, time:0.000000");
}
