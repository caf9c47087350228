// Whole recordings: the bundled ones and real ones from real panels come
// out as the library, run in this process on the same events, leaves them.
#include <gtest/gtest.h>

#include "replay/run_tool.h"

namespace {

class BundledRecording : public testing::TestWithParam<const char*> {};

TEST_P(BundledRecording, ReplaysAsTheLibraryFiltersIt) {
    const std::string path = std::string(QUILLON_RECORDINGS) + "/" + GetParam();
    const std::string recording = tt::read_file(path);
    ASSERT_FALSE(recording.empty()) << path;

    tt::scratch dir;
    const tt::tool_run run = tt::run_replay({"--trace", "--log", dir.path("log.txt"), path});
    const tt::expected_replay expected = tt::replay_in_process(recording, true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(tt::split_lines(tt::read_file(dir.path("log.txt"))), expected.log);
    // Every event line is written, comments are not.
    size_t events = 0;
    for (const std::string& line : tt::split_lines(recording)) {
        events += !line.empty() && line[0] != '#';
    }
    EXPECT_EQ(tt::split_lines(run.out).size(), events);
}

INSTANTIATE_TEST_SUITE_P(Recordings, BundledRecording,
                         testing::Values("tap.txt", "slow-swipe.txt", "fast-swipe.txt",
                                         "two-finger.txt", "rest.txt"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c != '.'; ++c) {
                                 if (*c != '-') {
                                     name += *c;
                                 }
                             }
                             return name;
                         });

struct real_recording {
    const char* file;
    bool touches;  // holds BTN_TOUCH, so the library filters some of it
};

class RealRecording : public testing::TestWithParam<real_recording> {};

// These getevent -lt recordings read exactly as they are: labels padded
// with blanks, trailing blanks, CRLF line ends, SYN_MT_REPORT, a last line
// without a line feed.
TEST_P(RealRecording, ReadsAsItIs) {
    const std::string path = std::string(QUILLON_TRACES) + "/monkeyhelper/" + GetParam().file;
    if (!tt::file_exists(path)) {
        GTEST_SKIP() << "needs the shared recording " << path << " (QUILLON_SHARED_DATA)";
    }
    const std::string recording = tt::read_file(path);
    const tt::tool_run run = tt::run_replay({"--log", "/dev/null", path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    if (!GetParam().touches) {
        // No BTN_TOUCH: the library stays idle and nothing changes.
        EXPECT_EQ(run.out, recording);
    }
    EXPECT_EQ(run.out, tt::replay_in_process(recording, false).out);
}

INSTANTIATE_TEST_SUITE_P(Monkeyhelper, RealRecording,
                         testing::Values(real_recording{"phone-single-drag.txt", false},
                                         real_recording{"phone-two-finger-drag.txt", false},
                                         real_recording{"tablet-single-drag.txt", true},
                                         real_recording{"tablet-two-finger-drag.txt", false},
                                         real_recording{"tablet-AngryBirdsMultipleLevels.txt",
                                                        false},
                                         real_recording{"galaxys-paint.txt", false}),
                         [](const testing::TestParamInfo<real_recording>& info) {
                             std::string name;
                             for (const char* c = info.param.file; *c != '.'; ++c) {
                                 if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                                     (*c >= '0' && *c <= '9')) {
                                     name += *c;
                                 }
                             }
                             return name;
                         });

}  // namespace
