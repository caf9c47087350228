// "-" as a file of the command line: standard output for an output option,
// which then carries that output alone (no replayed events), at most one
// output taking it; standard input for the params file, when the recording
// is not read from there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_tool.h"

namespace {

// Puts "-" behind each option that writes an output and expects success, text that opens as that
// output does, and no event line in it. The first log case shows the default message form,
// "E/Quillon: ", the second the tag form, with a blank before the colon.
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
        args.push_back(recording);
        const tt::tool_run run = tt::run_replay(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // rfind from position 0 can match at the very start alone, so this is a prefix test that
        // does not scan the whole output.
        EXPECT_EQ(run.out.rfind(o.begins, 0), 0u) << run.out.substr(0, 200);
        EXPECT_EQ(run.out.find("/dev/input/event"), std::string::npos) << "events on stdout";
    }
}

// Exit status 2 marks a refused command line. Standard output stays empty, so neither output was
// begun before the conflict was found.
TEST(StandardOutput, TwoOutputsCannotBothTakeIt) {
    const std::string recording = std::string(QUILLON_RECORDINGS) + "/tap.txt";
    const tt::tool_run run = tt::run_replay({"--log", "-", "--export", "-", recording});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        run.err.rfind("quillon-replay: --log and --export both name standard output ('-')", 0), 0u)
        << run.err;
}

TEST(StandardInput, TheParamsFileMayBeReadFromIt) {
    const std::string recording = std::string(QUILLON_RECORDINGS) + "/tap.txt";
    // A full device record, 17 numbers on one line; the run that reads it from a file below sets
    // the output the others must match.
    const std::string record = "1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n";
    tt::scratch dir;
    const std::string params = dir.file("device.params", record);
    const tt::tool_run from_file = tt::run_replay({"--params", params, recording});
    // The same record arrives once as plain standard input and once through a pipe, so reading it
    // may not depend on the kind of input.
    for (const bool piped : {false, true}) {
        const std::vector<std::string> args = {"--params", "-", recording};
        const tt::tool_run from_stdin =
            piped ? tt::run_replay_piped(args, record) : tt::run_replay(args, record);
        EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
        EXPECT_EQ(from_stdin.out, from_file.out);
    }
    // Two numbers where the record needs 17. This is bad data and not a bad command line, hence
    // status 1, and the message names standard input and the line as it would name a file.
    const tt::tool_run short_record = tt::run_replay({"--params", "-", recording}, "1 2\n");
    EXPECT_EQ(short_record.status, 1);
    EXPECT_EQ(short_record.err.rfind("quillon-replay: <stdin>:1: 2 numbers", 0), 0u)
        << short_record.err;
    // The recording is standard input already.
    const tt::tool_run both = tt::run_replay({"--params", "-"}, tt::read_file(recording));
    // Both inputs want the same stream: refused as a command line error, before any event is
    // written.
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.out, "");
    EXPECT_EQ(both.err.rfind("quillon-replay: standard input ('-') is the recording here", 0), 0u)
        << both.err;
}

}  // namespace
