// "#!" lines call a tuning entry point at their place in the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "quillon.h"
#include "replay/run_tool.h"
#include "support/library.h"

namespace {

// The values are hexadecimal, 0x1a9 and 0x2b0, and the trailing blanks belong to the line: the
// test below compares whole lines, so they must come through unchanged.
const char x_line[] = "[   10.000000] EV_ABS       ABS_MT_POSITION_X    000001a9            \n";
const char y_line[] = "[   10.000010] EV_ABS       ABS_MT_POSITION_Y    000002b0            \n";

// The calls run between the events they stand between, in order; a line
// starting with '#' alone is a comment.
TEST(ReplayTuning, CallsRunAtTheirPlaceInTheStream) {
    // Also covers the loose spelling of a call: blanks before "#!", a tab after it, a trailing
    // blank and a carriage return. The line with "#" alone names a real call, so taking it for one
    // would add a message to the log and fail the comparison.
    const std::string input = std::string(x_line) + "#! setQuillonLogEnable 1\n" + y_line +
                              "  #!\tsetZephyrLevel -1 \r\n"
                              "# setQuillonLogEnable 0\n" +
                              x_line + "#! setQuillonLogEnable 256\n" + y_line;
    tt::scratch dir;
    const tt::tool_run run = tt::run_replay({"--log", dir.path("log.txt")}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    // Just the four event lines come out. No touch-down precedes them, so their values stay as
    // they were, and the call and comment lines are dropped.
    EXPECT_EQ(run.out, std::string(x_line) + y_line + x_line + y_line);

    // The same events and calls made directly in this process. The capture is opened before the
    // device is set up because the logs are compared whole, so messages of the set-up count too.
    qt::log_capture log;
    qt::use_default_device();
    qt::feed(qt::event(10, 0, 3, 53, 0x1a9));
    setQuillonLogEnable(1);
    qt::feed(qt::event(10, 10, 3, 54, 0x2b0));
    setZephyrLevel(-1);
    qt::feed(qt::event(10, 0, 3, 53, 0x1a9));
    setQuillonLogEnable(256);
    qt::feed(qt::event(10, 10, 3, 54, 0x2b0));
    EXPECT_EQ(tt::split_lines(tt::read_file(dir.path("log.txt"))), log.lines());

    // The calls' own messages, in their order.
    const std::string text = tt::read_file(dir.path("log.txt"));
    const size_t enable = text.find("E/Quillon: setQuillon LOG Enable prameter: 1\n");
    const size_t level = text.find(
        "E/Quillon: setZephyrLevel latency_custom: 10.000000, "
        "zephyr_enable:1, level:-1\n");
    const size_t disable = text.find("E/Quillon: setQuillon LOG Enable prameter: 256\n");
    // A message that is missing cannot pass: find then gives npos, the largest position, which
    // fails as the left side here or on the next line. If the last of the three is missing, the
    // comparison with rfind fails instead.
    EXPECT_LT(enable, level);
    EXPECT_LT(level, disable);
    // Nothing logged at the "E/" level may follow the last call's message.
    EXPECT_EQ(disable, text.rfind("E/Quillon: "));
}

// One call written twice: args is the text after "#! setQuillonPara", the other fields are the
// same arguments for a direct call. An empty optional stands for the word null and becomes a null
// pointer.
struct para_case {
    const char* args;
    int32_t phase, point_count;
    std::optional<std::vector<int32_t>> velocity;
    std::optional<std::vector<float>> weights;
};

class ReplayPara : public testing::TestWithParam<para_case> {};

// The arrays reach setQuillonPara as the line gives them: the messages are
// those of the same call in this process, and the filter goes on with
// what it installed.
TEST_P(ReplayPara, PassesTheListsAsArrays) {
    // Runs one swipe through the tool, with the call spliced in as a line, and through the library
    // here, with the call made at the same event. Both the values and the traced log must agree.
    const para_case& c = GetParam();
    const std::vector<tt::ev> events = tt::swipe(10, 30, 10);
    const std::string lines = tt::labelled_lines(events);
    // The call stands after the fifth frame.
    size_t cut = 0;
    // Steps over 5 * 3 + 5 = 20 line feeds, one for each event, so cut is the start of the 21st
    // line. The direct replay makes its call before event index 20, and the two numbers must
    // change together.
    for (int i = 0; i < 5 * 3 + 5; ++i) {
        cut = lines.find('\n', cut) + 1;
    }
    const std::string input =
        lines.substr(0, cut) + "#! setQuillonPara " + c.args + "\n" + lines.substr(cut);

    tt::scratch dir;
    const tt::tool_run run = tt::run_replay({"--trace", "--log", dir.path("log.txt")}, input);
    EXPECT_EQ(run.status, 0) << run.err;

    std::vector<int32_t> values;
    qt::log_capture log;
    qt::use_default_device();
    // Stands for --trace. It comes after the set-up and before the first event, since its own
    // message has a place in the compared log.
    setQuillonLogEnable(1);
    for (size_t i = 0; i < events.size(); ++i) {
        if (i == 20) {
            // The arrays go in without their lengths, so phase and point_count alone tell the
            // library how much to read.
            setQuillonPara(c.velocity ? c.velocity->data() : nullptr,
                           c.weights ? c.weights->data() : nullptr, c.phase, c.point_count);
        }
        const tt::ev& e = events[i];
        values.push_back(qt::feed(qt::at_ms(e.ms, e.type, e.code, e.value)));
    }
    EXPECT_EQ(tt::output_values(run.out), values);
    EXPECT_EQ(tt::split_lines(tt::read_file(dir.path("log.txt"))), log.lines());
}

// NaN never compares equal to itself, so the test compares outputs and log lines and not the
// parsed weights.
const float nan_f = std::numeric_limits<float>::quiet_NaN();
const float inf_f = std::numeric_limits<float>::infinity();

// A call that reads its lists takes PHASE thresholds and PHASE times POINTCOUNT weights: "3 4"
// needs 3 and 12, "1 2" needs 1 and 2, and what follows is ignored. The cases also cover number
// forms such as +24, .3, 4.e-1, nan and -0. Whether anything is read depends on null as well: "2 0
// 5,6 null" reads two thresholds, while "2 0 1 0.5" reads none and so may give a single one.
INSTANTIATE_TEST_SUITE_P(
    Calls, ReplayPara,
    testing::Values(
        para_case{"3 4 40,30,10 0.25,0.25,0.25,0.25,0.1,0.2,0.3,0.4,0,0.1,0.2,0.7", 3, 4,
                  std::vector<int32_t>{40, 30, 10},
                  std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f, 0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.1f,
                                     0.2f, 0.7f}},
        para_case{"2 4 12,+24 0.4,0.3,0.2,0.1,1e-1,2E-1,.3,4.e-1", 2, 4,
                  std::vector<int32_t>{12, 24},
                  std::vector<float>{0.4f, 0.3f, 0.2f, 0.1f, 0.1f, 0.2f, 0.3f, 0.4f}},
        para_case{"3 3 5,6,7 0.1,0.2,0.3,0.4,0.1,0.1,0.2,0.6,0.05", 3, 3,
                  std::vector<int32_t>{5, 6, 7},
                  std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.1f, 0.2f, 0.6f, 0.05f}},
        // Longer lists than the call reads are fine.
        para_case{"1 2 8,9,10 0.5,0.5,7", 1, 2, std::vector<int32_t>{8, 9, 10},
                  std::vector<float>{0.5f, 0.5f, 7.0f}},
        para_case{"1 4 -7 nan,inf,-inf,-0", 1, 4, std::vector<int32_t>{-7},
                  std::vector<float>{nan_f, inf_f, -inf_f, -0.0f}},
        para_case{"2 0 5,6 null", 2, 0, std::vector<int32_t>{5, 6}, std::nullopt},
        // Calls that read nothing take lists of any length.
        para_case{"-1 -1 null null", -1, -1, std::nullopt, std::nullopt},
        para_case{"-1 -1 1 0.5", -1, -1, std::vector<int32_t>{1}, std::vector<float>{0.5f}},
        para_case{"4 4 1 1", 4, 4, std::vector<int32_t>{1}, std::vector<float>{1.0f}},
        para_case{"3 5 1 1", 3, 5, std::vector<int32_t>{1}, std::vector<float>{1.0f}},
        para_case{"0 4 1 0.5", 0, 4, std::vector<int32_t>{1}, std::vector<float>{0.5f}},
        para_case{"2 0 1 0.5", 2, 0, std::vector<int32_t>{1}, std::vector<float>{0.5f}},
        para_case{"2 4 null 0.5", 2, 4, std::nullopt, std::vector<float>{0.5f}},
        para_case{"1 1 1 null", 1, 1, std::vector<int32_t>{1}, std::nullopt},
        para_case{"-2 3 1 1", -2, 3, std::vector<int32_t>{1}, std::vector<float>{1.0f}},
        para_case{"-2147483648 -1 null null", INT32_MIN, -1, std::nullopt, std::nullopt},
        para_case{"0 0 null null", 0, 0, std::nullopt, std::nullopt}));

// message is a fragment looked for in the last line of standard error, not the whole line.
struct refused_line {
    const char* line;
    const char* message;
};

TEST(ReplayTuning, LinesThatCannotBeCalledAreRefused) {
    // Lengths are checked against what the call would read: "2 4" needs 2 * 4 = 8 weights and 4
    // are given. The range cases lie just or far outside: 2147483648 is one above the largest
    // 32-bit signed integer, and 1e39 exceeds the largest float, about 3.4e38. Hexadecimal is
    // refused for integers and weights alike.
    const refused_line cases[] = {
        // Lists shorter than what the call reads.
        {"#! setQuillonPara 2 4 10,20 0.25,0.25,0.25,0.25",
         "setQuillonPara 2 4 reads 8 weights, WEIGHTS gives 4"},
        {"#! setQuillonPara 3 4 10,20 0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25",
         "setQuillonPara 3 4 reads 3 thresholds, VELOCITY gives 2"},
        {"#! setQuillonPara 2 0 5 null", "setQuillonPara 2 0 reads 2 thresholds, VELOCITY gives 1"},
        {"#! setQuillonPara 1 3 5 0.5,0.5", "setQuillonPara 1 3 reads 3 weights, WEIGHTS gives 2"},
        // Lines that do not read.
        {"#! setQuillonPara 1 4 1",
         "too few arguments: expected #! setQuillonPara PHASE POINTCOUNT "
         "VELOCITY WEIGHTS"},
        {"#! setQuillonPara 1 4 1 0.1 0.2", "too many arguments"},
        {"#! setQuillonPara 1 4 1 0.1,x,0.3,0.4", "WEIGHTS 'x' is not a number"},
        {"#! setQuillonPara 1 4 1 0.1,0.2,0.3,0x1p-2", "WEIGHTS '0x1p-2' is not a number"},
        {"#! setQuillonPara 1 4 1 0.1,0.2,0.3,1e39", "WEIGHTS '1e39' is out of the float range"},
        {"#! setQuillonPara 1 4 1,,2 0.1", "VELOCITY list '1,,2' has an empty element"},
        {"#! setQuillonPara 1 4 1, 0.1", "VELOCITY list '1,' has an empty element"},
        {"#! setQuillonPara 1 4 1.5 0.1", "VELOCITY '1.5' is not a decimal integer"},
        {"#! setQuillonPara one 4 1 0.1", "PHASE 'one' is not a decimal integer"},
        {"#! setQuillonPara 1 4294967295 1 0.1",
         "POINTCOUNT '4294967295' is out of the 32-bit range"},
        {"#! setZephyrLevel 2147483648", "N '2147483648' is out of the 32-bit range"},
        {"#! setZephyrLevel", "too few arguments: expected #! setZephyrLevel N"},
        {"#! setQuillonLogEnable 1 2", "too many arguments: expected #! setQuillonLogEnable N"},
        {"#! setQuillonLogEnable 0x1", "N '0x1' is not a decimal integer"},
        {"#! setquillonlogenable 1", "unknown tuning call 'setquillonlogenable'"},
        {"#!", "'#!' without a tuning call"},
    };
    // Each bad line is the second of three, between two good events, which shows both where the
    // run stops and which line the error names.
    for (const refused_line& c : cases) {
        SCOPED_TRACE(c.line);
        // The library's messages go to standard error, before the error:
        // a failed run replaces no log file.
        const tt::tool_run run = tt::run_replay({}, std::string(x_line) + c.line + "\n" + y_line);
        EXPECT_EQ(run.status, 1);
        // The event before the bad line has already been written; the one after it never is.
        EXPECT_EQ(run.out, x_line);
        const std::vector<std::string> err = tt::split_lines(run.err);
        // Guards the two accesses from the end below: the error must be the last line and the
        // start-up message the one before it.
        ASSERT_GE(err.size(), 2u) << run.err;
        EXPECT_EQ(err.back().rfind("quillon-replay: <stdin>:2: ", 0), 0u) << err.back();
        EXPECT_NE(err.back().find(c.message), std::string::npos) << err.back();
        // The call was not made: the messages end with the start-up.
        EXPECT_EQ(err[err.size() - 2],
                  "E/Quillon: :init success version:Quillon-zephyr-v2, latency_custom: "
                  "30.000000, zephyr_enable:0");
    }
}

}  // namespace
