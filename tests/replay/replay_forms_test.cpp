// The forms of getevent lines come out as they went in, and event values
// come out as the library leaves them.
#include <gtest/gtest.h>

#include "replay/run_tool.h"

namespace {

// Without BTN_TOUCH the library stays idle, so every line passes unchanged.
TEST(ReplayForms, LinesComeOutByteForByte) {
    const std::string events[] = {
        "[    1411.748191] EV_ABS       ABS_MT_POSITION_X    00000273            \r\n",
        "[    1411.748217] EV_SYN       SYN_MT_REPORT        00000000            \r\n",
        "[   52032.679748] /dev/input/event2: 0003 0035 000001a9\n",
        "/dev/input/event2: [   52032.679750] 0003 0036 ffffffff\n",
        "[   52032.679752]\tEV_ABS\tABS_MT_TRACKING_ID\tffffffff\t\n",
        "[   52032.679760] EV_KEY       KEY_VOLUMEDOWN       DOWN                \n",
        "[   52032.679761] EV_ABS       002f                 00000001            \n",
        "[       0.000001] 0004 0005 0000002a\n",
        // The last line of a recording may end without a line feed.
        "[   52032.679779] EV_SYN       SYN_REPORT           00000000            ",
    };
    const std::string skipped[] = {
        "# recorded on a test panel\n",
        "\n",
        "  \t\r\n",
        "   # setQuillonLogEnable 1 (a comment, not a call)\n",
    };
    std::string input;
    std::string expected;
    for (size_t i = 0; i < std::size(events); ++i) {
        if (i < std::size(skipped)) {
            input += skipped[i];
        }
        input += events[i];
        expected += events[i];
    }

    const tt::tool_run from_stdin = tt::run_replay({}, input);
    EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, expected);

    tt::scratch dir;
    const tt::tool_run from_file = tt::run_replay({dir.file("rec.txt", input)});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.out, expected);
}

struct swipe_case {
    const char* name;
    int frames;
    int32_t dx, dy;
    bool labelled;
};

class ReplayValues : public testing::TestWithParam<swipe_case> {};

// The output is the input with each value the library changed rewritten:
// the expected text is the same recording written with the library's
// values.
TEST_P(ReplayValues, AreTheLibrarysOutput) {
    const swipe_case& c = GetParam();
    const std::vector<tt::ev> events = tt::swipe(c.frames, c.dx, c.dy);
    const tt::library_run library = tt::run_library(events, true);
    std::vector<tt::ev> filtered = events;
    for (size_t i = 0; i < events.size(); ++i) {
        filtered[i].value = library.values[i];
    }
    const auto write = c.labelled ? tt::labelled_lines : tt::numeric_lines;

    tt::scratch dir;
    const std::string log = dir.path("log.txt");
    const tt::tool_run run = tt::run_replay({"--trace", "--log", log}, write(events));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, write(filtered));
    EXPECT_EQ(tt::split_lines(tt::read_file(log)), library.log);

    // Without --log the same messages go to standard error.
    const tt::tool_run to_stderr = tt::run_replay({"--trace"}, write(events));
    EXPECT_EQ(to_stderr.out, run.out);
    EXPECT_EQ(tt::split_lines(to_stderr.err), library.log);
}

INSTANTIATE_TEST_SUITE_P(Swipes, ReplayValues,
                         testing::Values(swipe_case{"SlowLabelled", 30, 3, 1, true},
                                         swipe_case{"FastLabelled", 20, 45, -30, true},
                                         swipe_case{"FastNumeric", 20, -60, 20, false},
                                         swipe_case{"SlowNumeric", 30, -2, -4, false}),
                         [](const testing::TestParamInfo<swipe_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
