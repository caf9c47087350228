// The command line's own requests: --version and --help answer and exit 0
// without reading any input.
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
