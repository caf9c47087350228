// What a platform engineer looks for in a traced replay of a swipe: the
// filter moves the finger, and with the prediction on each coordinate goes
// through the prediction first and the filter after it.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "replay/run_tool.h"

namespace {

bool starts_with(const std::string& line, const std::string& prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

// The position of each line that starts with `prefix`.
std::vector<size_t> positions(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<size_t> found;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (starts_with(lines[i], prefix)) {
            found.push_back(i);
        }
    }
    return found;
}

}  // namespace

TEST(ReplayTraces, FilterMovesTheSwipeAndTracesEachCoordinateInOrder) {
    const std::string path = std::string(QUILLON_RECORDINGS) + "/fast-swipe.txt";
    tt::scratch dir;
    const tt::tool_run run = tt::run_replay({"--trace", "--log", dir.path("log.txt"), path});
    ASSERT_EQ(run.status, 0) << run.err;

    const std::vector<std::string> in = tt::split_lines(tt::read_file(path));
    std::vector<std::string> events;
    for (const std::string& line : in) {
        if (!line.empty() && line[0] != '#') {
            events.push_back(line);
        }
    }
    const std::vector<std::string> out = tt::split_lines(run.out);
    ASSERT_EQ(out.size(), events.size());
    size_t changed = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        changed += out[i] != events[i];
    }
    EXPECT_GT(changed, 10u);

    // Each filtered X event: before, then after, then the output trace.
    const std::vector<std::string> log = tt::split_lines(tt::read_file(dir.path("log.txt")));
    const std::vector<size_t> before = positions(log, "D/Quillon: -X:before:");
    const std::vector<size_t> after = positions(log, "D/Quillon: -X:after:");
    const std::vector<size_t> output = positions(log, "D/Quillon: -X: output:");
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_LT(before[i], after[i]);
        const size_t next_output = *std::lower_bound(output.begin(), output.end(), after[i]);
        EXPECT_LT(after[i], next_output);
        if (i + 1 < before.size()) {
            EXPECT_LT(next_output, before[i + 1]);
        }
    }
}

TEST(ReplayTraces, PlatformLevelOnePredictsThirtyMillisecondsBeforeTheFilter) {
    const std::string path = std::string(QUILLON_RECORDINGS) + "/fast-swipe.txt";
    tt::scratch dir;
    const tt::tool_run run =
        tt::run_replay({"--prop", "ro.hardware=qh2284", "--prop", "sys.input.TouchZephyrLevel=1",
                        "--trace", "--log", dir.path("log.txt"), path});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> log = tt::split_lines(tt::read_file(dir.path("log.txt")));
    EXPECT_FALSE(positions(log,
                           "E/Quillon: :init success version:Quillon-zephyr-v2, "
                           "latency_custom: 30.000000, zephyr_enable:1")
                     .empty());
    for (const char* axis : {"X", "Y"}) {
        const std::vector<size_t> predicted =
            positions(log, std::string("D/Quillon: -") + axis + ":predic after:");
        const std::vector<size_t> filtered =
            positions(log, std::string("D/Quillon: -") + axis + ":before:");
        ASSERT_FALSE(predicted.empty()) << axis;
        ASSERT_EQ(predicted.size(), filtered.size()) << axis;
        for (size_t i = 0; i < predicted.size(); ++i) {
            EXPECT_LT(predicted[i], filtered[i]) << axis;
            // The filter receives what the prediction left.
            const std::string& p = log[predicted[i]];
            const std::string& f = log[filtered[i]];
            EXPECT_EQ(p.substr(p.find("type:")), f.substr(f.find("type:"))) << axis;
        }
    }
    // Somewhere the prediction moved the finger ahead.
    bool moved = false;
    for (size_t i : positions(log, "D/Quillon: -X:predic before:")) {
        const std::string& b = log[i];
        for (size_t j = i + 1; j < log.size(); ++j) {
            if (starts_with(log[j], "D/Quillon: -X:predic after:")) {
                moved |= b.substr(b.find("type:")) != log[j].substr(log[j].find("type:"));
                break;
            }
        }
    }
    EXPECT_TRUE(moved);
}

// The library runs a traced and an untraced copy of its event path, and
// carries measures from one sample to the next in either: tracing, on
// from the start or switched between events, changes no value. The stream
// refills a history after a touch-down in mid-filling, touches down again
// on a full history, and has repeated, backward and second-long time
// stamps and one-pixel steps.
TEST(ReplayTraces, TracingChangesNoValue) {
    std::string stream;   // the events
    std::string toggled;  // the same with tracing switched on and off between them
    struct type_code {
        uint16_t type;
        uint16_t code;
    };
    const auto ev = [&stream, &toggled](int ms, type_code event, int value) {
        const std::string line =
            qt::getevent_line(ms / 1000, (ms % 1000) * 1000, event.type, event.code, value) + "\n";
        stream += line;
        toggled += line;
    };
    const type_code touch{EV_KEY, BTN_TOUCH};
    const type_code x{EV_ABS, ABS_MT_POSITION_X};
    const type_code y{EV_ABS, ABS_MT_POSITION_Y};
    int ms = 5000;
    ev(ms, touch, 1);
    for (int i = 0; i < 3; ++i) {
        ev(ms += 16, x, 100 + 7 * i);
    }
    ev(ms, touch, 1);  // refilled from slot 0
    const int steps[] = {9, 1, 1, 0, -1, 12, 30, 2, -2, -40, 5, 25, 1, 3, 60, 14, 8, 2, 40, 3};
    const int gaps[] = {16, 8, 0, 16, 24, 7, 30, 31, 6, 16, 1000, 16, -8, 16, 8, 8, 8, 16, 8, 8};
    int vx = 200, vy = 800;
    for (int round = 0; round < 4; ++round) {
        for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
            ms += gaps[i];
            ev(ms, x, vx += steps[i]);
            ev(ms, y, vy -= 2 * steps[i]);
            if (i % 7 == 6) {
                toggled += i % 2 == 0 ? "#! setQuillonLogEnable 1\n" : "#! setQuillonLogEnable 0\n";
            }
        }
        ev(ms, touch, 1);  // a touch-down on full histories keeps them
    }
    ev(ms += 16, touch, 0);

    for (const char* level : {"0", "2", "3"}) {
        SCOPED_TRACE(level);
        tt::scratch dir;
        const tt::tool_run plain =
            tt::run_replay({"--zephyr-level", level, "--log", dir.path("plain.txt")}, stream);
        const tt::tool_run traced = tt::run_replay(
            {"--trace", "--zephyr-level", level, "--log", dir.path("traced.txt")}, stream);
        const tt::tool_run switched =
            tt::run_replay({"--zephyr-level", level, "--log", dir.path("switched.txt")}, toggled);
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_EQ(traced.status, 0) << traced.err;
        ASSERT_EQ(switched.status, 0) << switched.err;
        EXPECT_EQ(plain.out, traced.out);
        EXPECT_EQ(plain.out, switched.out);
        // The filter and the prediction did work on the stream.
        std::vector<std::string> events;
        for (const std::string& line : tt::split_lines(stream)) {
            if (line[0] != '#') {
                events.push_back(line);
            }
        }
        const std::vector<std::string> out = tt::split_lines(plain.out);
        ASSERT_EQ(out.size(), events.size());
        size_t changed = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            changed += out[i] != events[i];
        }
        EXPECT_GT(changed, 20u);
    }
}

// With standard output and standard error in one pipe or file, every line
// comes out whole: the event lines in order, the messages in order.
TEST(ReplayTraces, OutputAndMessagesInOnePipeOrFileKeepEveryLineWhole) {
    const std::string recording = tt::labelled_lines(tt::swipes(4, 600));
    const tt::tool_run apart = tt::run_replay({"--trace"}, recording);
    ASSERT_EQ(apart.status, 0) << apart.err;
    ASSERT_GT(apart.out.size() + apart.err.size(), size_t{2} << 20) << "too short to fill blocks";
    for (const tt::sink out : {tt::sink::pipe, tt::sink::file}) {
        SCOPED_TRACE(out == tt::sink::pipe ? "2>&1 | ..." : "> out 2>&1");
        const tt::tool_run both =
            tt::run_replay_into({"--trace"}, recording, out, tt::sink::with_output);
        ASSERT_EQ(both.status, 0);
        std::string events;
        std::string messages;
        size_t broken = 0;
        for (const std::string& line : tt::split_lines(both.out)) {
            if (line.rfind("[", 0) == 0 && line.find("/Quillon") == std::string::npos) {
                events += line + "\n";
            } else if (line.rfind("E/Quillon: ", 0) == 0 || line.rfind("D/Quillon: ", 0) == 0) {
                messages += line + "\n";
                broken += line.find(" EV_") != std::string::npos;
            } else {
                ++broken;
            }
        }
        EXPECT_EQ(broken, 0u);
        EXPECT_TRUE(events == apart.out) << "the event lines differ from a replay on their own";
        EXPECT_TRUE(messages == apart.err) << "the messages differ from a replay on their own";
    }
}
