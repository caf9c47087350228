// "-" as an output option's file: standard output, which then carries that
// output alone (no replayed events); at most one output may take it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_tool.h"

namespace {

// Runs the tool once per row. Each row gives the options and the text that standard output must
// begin with, which identifies the kind of output that was written there.
TEST(StandardOutput, EachOutputOptionWritesThereAlone) {
    const std::string recording = std::string(QUILLON_RECORDINGS) + "/slow-swipe.txt";
    struct output {
        std::vector<std::string> args;
        const char* begins;
    } outputs[] = {
        {{"--trace", "--log", "-"}, "E/Quillon: setQuillon LOG Enable prameter: 1\n"},
        {{"--trace", "--log-format", "tag", "--log", "-"}, "E/Quillon : setQuillon LOG Enable"},
        {{"--export", "-"}, "run,stroke,frame,time_ms,raw_x,raw_y,"},
        {{"--stats-json", "-"}, "{\"recording\":"},
        {{"--report", "-", "--log", "/dev/null"}, "<!DOCTYPE html>"},
    };
    for (const output& o : outputs) {
        SCOPED_TRACE(o.args[o.args.size() - 2]);
        std::vector<std::string> args = o.args;
        // The recording goes last, after the row's options, on a copy because the rows are read as
        // const.
        args.push_back(recording);
        const tt::tool_run run = tt::run_replay(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // rfind() with position 0 can match only at the very start, so a result of 0 means "begins
        // with".
        EXPECT_EQ(run.out.rfind(o.begins, 0), 0u) << run.out.substr(0, 200);
        // The device path marks a replayed event line, so finding it anywhere would mean events
        // were mixed into the output.
        EXPECT_EQ(run.out.find("/dev/input/event"), std::string::npos) << "events on stdout";
    }
}

// The clash must end the run with status 2 and a message naming both options, and standard output
// must stay empty: neither output may have begun writing.
TEST(StandardOutput, TwoOutputsCannotBothTakeIt) {
    const std::string recording = std::string(QUILLON_RECORDINGS) + "/tap.txt";
    const tt::tool_run run = tt::run_replay({"--log", "-", "--export", "-", recording});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("quillon-replay: --log and --export both name standard output ('-')",
                            0),
              0u)
        << run.err;
}

}  // namespace
