// Input the tool cannot use: a one-line error naming the file and line and
// what is wrong, a non-zero exit, and nothing written for that line.
#include <gtest/gtest.h>

#include "replay/run_tool.h"

namespace {

// Ends in its own newline, so it can stand before and after a bad line in a file or be the whole
// of standard input. A lone event like this is expected to come out byte for byte.
const char good_line[] =
    "[   52032.679748] EV_ABS       ABS_MT_POSITION_X    000001a9            \n";

struct bad_line {
    std::string line;
    // Looked for anywhere in the error line, so a case may give only the telling part, such as
    // "bad time stamp".
    const char* message;
};

TEST(ReplayErrors, BadEventLineStopsTheReplayThere) {
    // Several cases sit just past a limit: '1000001a9' has nine hex digits where 32 bits hold
    // eight, '10003' has five where 16 bits hold four, and 2147483648 seconds is 2^31, one more
    // than a signed 32-bit integer holds. '-0000001' is eight characters long, yet the sign is no
    // hex digit.
    const bad_line cases[] = {
        {"[   52032.679749] EV_ABS       ABS_MT_POSITION_X", "truncated line: no value"},
        {"[   52032.679749] EV_ABS", "truncated line: no event code and value"},
        {"[   52032.6797", "truncated time stamp '[   52032.6797': no ']'"},
        {"[   52032.679749] 0003 0035 0000",
         "truncated value '0000': getevent writes 8 hex digits"},
        {"[   52032.679749] EV_ABX       ABS_MT_POSITION_X    000001a9",
         "unknown event type 'EV_ABX'"},
        {"[   52032.679749] EV_ABS       BTN_TOUCH            00000001",
         "unknown event code 'BTN_TOUCH' for EV_ABS"},
        {"[   52032.679749] 0018 ABS_MT_POSITION_X 000001a9",
         "unknown event code 'ABS_MT_POSITION_X' for type 0018"},
        {"[   52032.679749] 0003 ABS_MT_POSITION_Q 000001a9",
         "unknown event code 'ABS_MT_POSITION_Q' for EV_ABS"},
        {"[   52032.679749] EV_KEY       BTN_TOUCH            PRESSED",
         "unknown value 'PRESSED' for EV_KEY"},
        {"[   52032.679749] 0003 0035 0000g1a9", "bad hex value '0000g1a9'"},
        {"[   52032.679749] 0003 0035 -0000001", "bad hex value '-0000001'"},
        {"[   52032.679749] 0003 00x5 000001a9", "bad hex event code '00x5'"},
        {"[   52032.679749] 0003 0035 1000001a9", "value '1000001a9' is more than 32 bits"},
        {"[   52032.679749] 10003 0035 000001a9", "event type '10003' is more than 16 bits"},
        {"0003 0035 000001a9", "no time stamp"},
        {"[   52032.x] 0003 0035 000001a9", "bad time stamp '[   52032.x]'"},
        {"[   52032.6797491] 0003 0035 000001a9", "bad time stamp"},
        {"[ 2147483648.000000] 0003 0035 000001a9", "beyond 32-bit seconds"},
        {"[   52032.679749] 0003 0035 000001a9 00000001",
         "unexpected text after the value: '00000001'"},
        {std::string("[   52032.679749] 0003 0035 ") + '\x01' + "\r\x7f", "bad hex value '\\x01'"},
        {std::string(5000, 'a'), "line longer than 4096 bytes"},
    };
    tt::scratch dir;
    for (const bad_line& c : cases) {
        // Cut to 60 characters because one case is a line of 5000.
        SCOPED_TRACE(c.line.substr(0, 60));
        const std::string path = dir.file("rec.txt", good_line + c.line + "\n" + good_line);
        // The library's own messages go elsewhere: standard error holds the
        // error alone.
        const tt::tool_run run = tt::run_replay({"--log", "/dev/null", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, good_line);
        const std::vector<std::string> err = tt::split_lines(run.err);
        // A value with control bytes must be shown escaped, as \x01, or it could break the message
        // over lines and fail this count. The assertion also guards err[0] below; when it fails,
        // the remaining cases do not run.
        ASSERT_EQ(err.size(), 1u) << run.err;
        // rfind with position 0 can match only at the start, so this is a "starts with" test.
        EXPECT_EQ(err[0].rfind("quillon-replay: " + path + ":2: ", 0), 0u) << err[0];
        EXPECT_NE(err[0].find(c.message), std::string::npos) << err[0];
    }
}

TEST(ReplayErrors, StandardInputIsNamedToo) {
    const tt::tool_run run =
        tt::run_replay({"--log", "/dev/null"}, std::string(good_line) + "\n#\nx\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, good_line);
    EXPECT_EQ(run.err,
              "quillon-replay: <stdin>:4: no time stamp [SECONDS.MICROSECONDS] "
              "(record with getevent -t or -lt)\n");
}

struct bad_params {
    std::string text;
    std::string message;  // after "PATH:"
};

TEST(ReplayErrors, BadParamsFileIsRefusedBeforeAnyEvent) {
    const bad_params cases[] = {
        {"1 146 10 20 30 40\n10 10 20 60\n0 10 20 70 10 30\n",
         "3: 16 numbers; the device record has 17"},
        {"1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n\n7\n",
         "3: more than 17 numbers; the device record has 17"},
        {"1 146 ten 20 30 40 10 10 20 60 0 10 20 70 10 30 40", "1: 'ten' is not a decimal integer"},
        {"1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 4e1", "1: '4e1' is not a decimal integer"},
        {"1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30\n2147483648",
         "2: '2147483648' is out of the 32-bit range"},
        {"", "1: 0 numbers; the device record has 17"},
        // Only a whole mark is skipped.
        {"\xef\xbb"
         "1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40",
         "1: '\\xef\\xbb1' is not a decimal integer"},
        // Nothing is cut: a long token is refused, not read as its start.
        {"1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30\n" + std::string(70, '0') + "40",
         "2: a token longer than 64 characters: '" + std::string(40, '0') + "...'"},
        {"1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n\n" + std::string(70000, ' '),
         "3: longer than 65536 bytes; a params file holds 17 numbers"},
    };
    tt::scratch dir;
    for (const bad_params& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.file("params.txt", c.text);
        // The event on standard input is good, so an empty output means the params file was
        // refused before any event was replayed. The log is not redirected here, so the exact
        // match on standard error also shows that nothing was logged first.
        const tt::tool_run run = tt::run_replay({"--params", path}, good_line);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "quillon-replay: " + path + ":" + c.message + "\n");
    }

    // A device that never ends is refused at once.
    const tt::tool_run zero = tt::run_replay({"--params", "/dev/zero"}, good_line);
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.err.rfind("quillon-replay: /dev/zero:1: a token longer than 64 characters", 0),
              0u)
        << zero.err;
}

TEST(ReplayErrors, UnreadableFiles) {
    tt::scratch dir;
    // path() is used here only to name a file, which must not exist for the open to fail.
    const std::string missing = dir.path("missing.txt");
    // The wording tells two failures apart: a missing file or parent folder fails on opening,
    // while a folder opens and fails on the first read. The endings are the system's own error
    // texts, so they must match the platform's.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--params", missing},
         missing + ": cannot open the params file: No such file or directory"},
        {{"--params", dir.path("")},
         dir.path("") + ": cannot read the params file: Is a directory"},
        {{missing}, missing + ": cannot open: No such file or directory"},
        {{"--log", dir.path("none/log.txt")},
         dir.path("none/log.txt") + ": cannot open the log file: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Where the arguments name no recording, the good line waits on standard input; the empty
        // output shows that the params and log files are opened before it is replayed.
        const tt::tool_run run = tt::run_replay(c.args, good_line);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "quillon-replay: " + c.message + "\n");
    }

    // A folder given as the recording cannot be read.
    const tt::tool_run folder = tt::run_replay({dir.path("")});
    EXPECT_EQ(folder.status, 1);
    // Here the error carries a line number, 1, because the failure comes while reading the
    // recording and not while opening it.
    EXPECT_EQ(folder.err, "quillon-replay: " + dir.path("") + ":1: cannot read: Is a directory\n");
}

// A command line that cannot be used exits with 2, which lets a caller tell it from the 1 given
// for bad input. The files named a, b, a.txt and b.txt need not exist, as the arguments are
// refused first. 4294967296 is 2^32, too big for 32 bits, and --copy-limit is given once as two
// arguments and once with '=', which must count as the same option.
TEST(ReplayErrors, UnusableCommandLines) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--no-device", "--ioctl-error"},
         "give at most one of --params, --no-device and --ioctl-error"},
        {{"--params", "a", "--no-device"},
         "give at most one of --params, --no-device and --ioctl-error"},
        {{"--params"}, "--params needs a value"},
        {{"--prop", "ro.hardware"}, "--prop needs NAME=VALUE, got 'ro.hardware'"},
        {{"--prop", "=x"}, "--prop needs NAME=VALUE, got '=x'"},
        {{"--zephyr-level", "two"}, "--zephyr-level needs a 32-bit decimal integer, got 'two'"},
        {{"--zephyr-level", "4294967296"},
         "--zephyr-level needs a 32-bit decimal integer, got '4294967296'"},
        {{"--zephyr-level", "1", "--zephyr-level", "2"}, "--zephyr-level given twice"},
        {{"--log", "a", "--log", "b"}, "--log given twice"},
        {{"--copy-limit", "1M", "--copy-limit=2M"}, "--copy-limit given twice"},
        {{"a.txt", "b.txt"}, "more than one INPUT: 'b.txt'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const tt::tool_run run = tt::run_replay(c.args, good_line);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Only the first line is compared, so more text may follow it. at(0) throws when standard
        // error is empty, which fails the test instead of reading past the end.
        EXPECT_EQ(tt::split_lines(run.err).at(0), std::string("quillon-replay: ") + c.message);
    }
}

}  // namespace
