// What a platform engineer looks for in a traced replay of a swipe: the
// filter moves the finger, and with the prediction on each coordinate goes
// through the prediction first and the filter after it.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "run_tool.h"

namespace {

// A line shorter than the prefix just compares unequal, so empty lines need no check of their own.
bool starts_with(const std::string& line, const std::string& prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

// The position of each line that starts with `prefix`.
std::vector<size_t> positions(const std::vector<std::string>& lines, const std::string& prefix) {
    // Filled from the first line to the last, so the result is ascending; the binary search in the
    // first test depends on that.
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
        // Blank lines and # comments have no counterpart in the replay's output. With them
        // dropped, output line i belongs to event i, and the size check below keeps the indexing
        // in range.
        if (!line.empty() && line[0] != '#') {
            events.push_back(line);
        }
    }
    const std::vector<std::string> out = tt::split_lines(run.out);
    ASSERT_EQ(out.size(), events.size());
    size_t changed = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        // The comparison adds 1 for each line that differs and 0 otherwise.
        changed += out[i] != events[i];
    }
    EXPECT_GT(changed, 10u);

    // Each filtered X event: before, then after, then the output trace.
    const std::vector<std::string> log = tt::split_lines(tt::read_file(dir.path("log.txt")));
    // Prefixes match from the start of the line, so the prediction's own "-X:predic before:" lines
    // are not counted here.
    const std::vector<size_t> before = positions(log, "D/Quillon: -X:before:");
    const std::vector<size_t> after = positions(log, "D/Quillon: -X:after:");
    const std::vector<size_t> output = positions(log, "D/Quillon: -X: output:");
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_LT(before[i], after[i]);
        // Finds the first output trace past this "after" line. With "after" at 11 and outputs at
        // 5, 12 and 20 it picks 12, which must also come before the next "before" line, so that
        // the traces of two coordinates never interleave.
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
    // Confirms first that the two properties took effect: start-up must report the 30 ms latency
    // and the prediction enabled.
    EXPECT_FALSE(positions(log, "E/Quillon: :init success version:Quillon-zephyr-v2, "
                                "latency_custom: 30.000000, zephyr_enable:1")
                     .empty());
    for (const char* axis : {"X", "Y"}) {
        const std::vector<size_t> predicted =
            positions(log, std::string("D/Quillon: -") + axis + ":predic after:");
        const std::vector<size_t> filtered =
            positions(log, std::string("D/Quillon: -") + axis + ":before:");
        ASSERT_FALSE(predicted.empty()) << axis;
        // Equal counts allow pairing by index: the i-th predicted coordinate is the i-th filtered
        // one.
        ASSERT_EQ(predicted.size(), filtered.size()) << axis;
        for (size_t i = 0; i < predicted.size(); ++i) {
            EXPECT_LT(predicted[i], filtered[i]) << axis;
            // The filter receives what the prediction left.
            const std::string& p = log[predicted[i]];
            const std::string& f = log[filtered[i]];
            // The two lines differ in their tags, so only the text from "type:" on is compared. A
            // line without that word would make substr() throw and fail the test.
            EXPECT_EQ(p.substr(p.find("type:")), f.substr(f.find("type:"))) << axis;
        }
    }
    // Somewhere the prediction moved the finger ahead.
    bool moved = false;
    // Pairs each "predic before" line with the nearest "predic after" line below it and stops
    // there. One differing pair is enough.
    for (size_t i : positions(log, "D/Quillon: -X:predic before:")) {
        const std::string& b = log[i];
        for (size_t j = i + 1; j < log.size(); ++j) {
            if (starts_with(log[j], "D/Quillon: -X:predic after:")) {
                moved |= b.substr(b.find("type:")) != log[j].substr(log[j].find("type:"));
                break;
            }
        }
    }
    // Needed because the checks above would also pass if the prediction handed every coordinate on
    // unchanged.
    EXPECT_TRUE(moved);
}
