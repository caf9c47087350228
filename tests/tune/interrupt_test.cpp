// quillon-tune interrupted at random moments of its search: every run and
// every run's own runs end with it, and no temporary file stays.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "support/interrupted_run.h"
#include "tune/synthetic_recording.h"

namespace {

// Starts the same search several times and signals each run after a different delay, then looks
// for surviving processes and leftover files.
TEST(ToolInterrupts, AnInterruptEndsEveryRunAndLeavesNoTemporaryFile) {
    tune_test::scratch dir;
    const auto [swing, drag] = tune_test::write_swing_and_drag(dir, 400, 400);
    // Temporary files and the working folder are kept apart, so each can be checked for leftovers
    // separately.
    const std::string tmpdir = dir.path("tmp");
    const std::string work = dir.path("work");
    ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    std::vector<std::string> words;
    // Split at whitespace, so an emulator with its own arguments becomes separate words ahead of
    // the tool; with no words, the tool itself comes first.
    std::istringstream emulator(QUILLON_TUNE_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
    words.insert(words.end(), {QUILLON_TUNE, "--budget", "3", "--jobs", "3", "--output",
                               "best.params", "--report", "r.html", swing, drag});
    // The fixed seed repeats the same sequence of delays each time the test runs.
    std::mt19937 random(24);
    const int runs = interrupted::runs(4);
    for (int i = 0; i < runs; ++i) {
        const int signal_number = i % 2 == 0 ? SIGINT : SIGTERM;
        const int delay_ms = std::uniform_int_distribution<int>(50, 1500)(random);
        // Runs 0 to 3 cover every pairing: SIGINT then SIGTERM without the group, then SIGINT and
        // SIGTERM to the group.
        const bool group = i % 4 >= 2;
        SCOPED_TRACE("run " + std::to_string(i) + ": signal " + std::to_string(signal_number) +
                     " after " + std::to_string(delay_ms) + " ms" + (group ? " to the group" : ""));
        const interrupted::outcome o =
            interrupted::interrupt(words, work, tmpdir, signal_number, delay_ms, group);
        EXPECT_TRUE(o.signalled) << "status " << o.status;
        EXPECT_FALSE(o.group_left) << "a run went on after the tool ended";
        EXPECT_EQ(interrupted::names_in(tmpdir).size(), 0u);
        // Sorted so that the comparison does not depend on the order in which the names are
        // listed. Neither best.params nor r.html may be there, not even partly written.
        std::vector<std::string> left = interrupted::names_in(work);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"stderr", "stdout"}));
    }
}

}  // namespace
