// The command line's own answers: --version and --help exit 0 without
// reading any input, and 2 when they cannot be written; an unknown option
// is named with a pointer to --help.
#include <gtest/gtest.h>

#include "replay/run_tool.h"

namespace {

TEST(ReplayCli, VersionIsTheLibrarysOwnStringAndReadsNoInput) {
    // A stream the tool would refuse, to show nothing is read.
    const tt::tool_run run = tt::run_replay({"--version"}, "not an event\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "quillon-replay Quillon-zephyr-v2\n");
    EXPECT_EQ(run.err, "");

    // The same string as the library's own start-up message.
    const tt::tool_run traced = tt::run_replay({"--trace"}, "[ 1.000000] 0003 0035 00000001\n");
    EXPECT_NE(traced.err.find(":init success version:Quillon-zephyr-v2,"), std::string::npos)
        << traced.err;
}

TEST(ReplayCli, HelpNamesVersion) {
    const tt::tool_run run = tt::run_replay({"--help"}, "not an event\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("--version"), std::string::npos);
}

}  // namespace

namespace {

// An option the tool does not have, or one written wrong, is named with a
// pointer to --help instead of the whole usage.
TEST(ReplayCli, UnknownOptionPointsToHelp) {
    for (const char* unknown : {"--speed", "--speed=1", "--par", "--trace=1", "--compare-levels=0",
                                "-x", "-hx", "-help"}) {
        SCOPED_TRACE(unknown);
        const tt::tool_run run = tt::run_replay({"--trace", unknown, "a.params"}, "");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "quillon-replay: unknown option '" + std::string(unknown) +
                               "'\nTry 'quillon-replay --help' for more information.\n");
    }
}

TEST(ReplayCli, HelpAndVersionThatCannotBeWrittenFail) {
    for (const char* answer : {"--help", "--version"}) {
        SCOPED_TRACE(answer);
        const tt::tool_run full = tt::run_replay_into({answer}, "", tt::sink::full, tt::sink::file);
        EXPECT_EQ(full.status, 2);
        EXPECT_EQ(full.err,
                  "quillon-replay: cannot write to standard output: No space left on device\n");
        const tt::tool_run closed =
            tt::run_replay_into({answer}, "", tt::sink::closed_pipe, tt::sink::file);
        EXPECT_EQ(closed.status, 2);
        EXPECT_EQ(closed.err, "quillon-replay: cannot write to standard output: Broken pipe\n");
    }
}

}  // namespace
