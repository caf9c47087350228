// quillon-replay interrupted at random moments: every run it started ends
// with it, no temporary file stays, and an output is either the old file or
// the whole new one.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "support/interrupted_run.h"
#include "replay/run_tool.h"

namespace {

std::vector<std::string> tool_words(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    std::istringstream emulator(QUILLON_REPLAY_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
    words.push_back(QUILLON_REPLAY);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

TEST(ReplayInterrupts, AnInterruptEndsEveryRunAndLeavesNoTemporaryFile) {
    tt::scratch dir;
    const std::string recording = dir.file("rec.txt", tt::numeric_lines(tt::swipes(12, 600)));
    const std::string tmpdir = dir.path("tmp");
    ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
    const std::string work = dir.path("work");
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    const std::vector<std::vector<std::string>> command_lines = {
        {"--trace", "--log", "log.txt", "--report", "r.html", "--compare-levels", "0", "2",
         recording},
        {"--stats", "--trace", "--log", "log.txt", "--export", "e.csv", recording},
        {"--trace", "--log", "log.txt", recording},
    };
    std::mt19937 random(24);
    const int runs = interrupted::runs(6);
    int signalled = 0;
    for (int i = 0; i < runs; ++i) {
        const std::vector<std::string>& args = command_lines[i % command_lines.size()];
        const int signal_number = i % 3 == 0 ? SIGINT : i % 3 == 1 ? SIGTERM : SIGHUP;
        const int delay_ms = std::uniform_int_distribution<int>(0, 700)(random);
        const bool group = i % 2 == 1;
        SCOPED_TRACE("run " + std::to_string(i) + ": " + args[0] + " " + args.back() + ", signal " +
                     std::to_string(signal_number) + " after " + std::to_string(delay_ms) + " ms" +
                     (group ? " to the group" : ""));
        const interrupted::outcome o =
            interrupted::interrupt(tool_words(args), work, tmpdir, signal_number, delay_ms, group);
        EXPECT_FALSE(o.group_left) << "a run went on after the tool ended";
        EXPECT_TRUE(o.signalled || o.status == 0) << "status " << o.status;
        EXPECT_EQ(interrupted::names_in(tmpdir).size(), 0u);
        std::vector<std::string> left = interrupted::names_in(work);
        std::sort(left.begin(), left.end());
        // An output appears only by a rename of its whole new file, so any
        // output named here is whole. A run that finished first has them all;
        // a signal may also come after some or all were put in place, so a
        // signalled run may leave any of them, and nothing else.
        std::vector<std::string> outputs;
        for (size_t k = 1; k + 1 < args.size(); ++k) {
            if (args[k - 1] == "--log" || args[k - 1] == "--report" || args[k - 1] == "--export") {
                outputs.push_back(args[k]);
            }
        }
        std::vector<std::string> expected = {"stderr", "stdout"};
        if (o.signalled) {
            ++signalled;
            for (const std::string& name : outputs) {
                if (std::find(left.begin(), left.end(), name) != left.end()) {
                    expected.push_back(name);
                }
            }
        } else {
            expected.insert(expected.end(), outputs.begin(), outputs.end());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected);
        for (const std::string& name : left) {
            if (name != "stdout" && name != "stderr") {
                unlink((work + "/" + name).c_str());
            }
        }
    }
    EXPECT_GT(signalled, 0) << "every run finished before its signal";
}

}  // namespace
