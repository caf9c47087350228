// --check-log on captures made with the platform's own log formatter
// (data/captures/, remade by make-captures) from a traced replay of
// recordings/tap.txt: every logcat form and modifier, and the log library's
// own form on a Linux host. And --log-format, whose lines --check-log reads
// back in every form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_tool.h"

namespace {

// The trailing slash lets a bare file name be appended to make a path.
const std::string captures = std::string(QUILLON_TOOL_TEST_DATA) + "/captures/";

// clang-format off
const char* const agreeing[] = {
    "tap.brief.txt",          "tap.process.txt",          "tap.tag.txt",
    "tap.thread.txt",         "tap.time.txt",             "tap.threadtime.txt",
    "tap.long.txt",           "tap.threadtime-uid.txt",   "tap.threadtime-epoch.txt",
    "tap.threadtime-monotonic.txt", "tap.threadtime-usec.txt", "tap.threadtime-nsec.txt",
    "tap.threadtime-year.txt", "tap.threadtime-zone.txt", "tap.threadtime-printable.txt",
    "tap.threadtime-color.txt", "tap.long-uid-usec-zone.txt", "tap.time-year-color.txt",
    "tap.brief-uid.txt",      "tap.process-uid.txt",      "tap.thread-uid.txt",
    "tap.host.txt",
};
// clang-format on

// The number (from 1) of the first line at or after `from` holding `what`.
size_t line_with(const std::vector<std::string>& lines, const std::string& what, size_t from) {
    // `from` is an index from 0 while the result counts from 1, so a result handed back as the
    // next `from` starts the search just past the line found: a match at index 4 returns 5, and
    // index 5 is the line after it.
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].find(what) != std::string::npos) {
            return i + 1;
        }
    }
    // The failure is recorded without ending the test. The size returned is the number of the last
    // line, so a caller that takes `lines[result - 1]` stays in range as long as there are lines.
    ADD_FAILURE() << "no line with " << what;
    return lines.size();
}

// The last line gets a newline as well, so a text rebuilt this way ends in one whether or not the
// lines came from a text that did.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) {
        text += l + "\n";
    }
    return text;
}

TEST(Captures, EveryFormAgreesAndOneChangedValueDiffersAtItsLine) {
    for (const char* name : agreeing) {
        SCOPED_TRACE(name);
        const std::string path = captures + name;
        const tt::tool_run same = tt::run_replay({"--check-log", path});
        EXPECT_EQ(same.status, 0) << same.err;
        // The counts are the same for each form, since the captures are of one replay and differ
        // only in how its messages are written.
        EXPECT_EQ(same.out, "agrees: 18 events, 151 messages\n");

        // The output of the third X event the filter changed, one more:
        // its "before" trace holds the raw value, so the replay disagrees.
        std::vector<std::string> lines = tt::split_lines(tt::read_file(path));
        // Each pass resumes after the line it found. With matches at indices 10, 20 and 30,
        // `after` becomes 11, 21 and 31, so the search for the output trace begins on the line
        // right behind the third match.
        size_t after = 0;
        for (int k = 0; k < 3; ++k) {
            after = line_with(lines, "-X:after:", after);
        }
        // Counted from 1, as the tool reports lines; the index into `lines` is one less.
        const size_t output = line_with(lines, "-X: output:", after);
        std::string& changed = lines[output - 1];
        // The 6 is the length of "value:", so `at` stands on the first digit and the number runs
        // up to the next comma: "value:512," becomes "value:513,". Only this one line is edited,
        // so the line numbers hold even when the number gains a digit.
        const size_t at = changed.find("value:") + 6;
        const size_t end = changed.find(',', at);
        changed.replace(at, end - at, std::to_string(std::stoi(changed.substr(at, end - at)) + 1));
        tt::scratch dir;
        const std::string changed_path = dir.file("changed.txt", joined(lines));
        const tt::tool_run differs = tt::run_replay({"--check-log", changed_path});
        EXPECT_EQ(differs.status, 1) << differs.err;
        // Finding the text by `rfind` from position 0 is a test for a prefix. The details that
        // follow the first line of the report are left open.
        EXPECT_EQ(differs.out.rfind(changed_path + ":" + std::to_string(output) + ": differs\n", 0),
                  0u)
            << differs.out;
    }
}

TEST(Captures, EachIsARecordingThatComesOutUnchanged) {
    for (const char* name : agreeing) {
        SCOPED_TRACE(name);
        // Without logcat's banner: the form is told from the first message.
        std::vector<std::string> lines = tt::split_lines(tt::read_file(captures + name));
        // Only a first line that begins with the dashes is dropped; a capture without a banner
        // keeps its first message.
        if (lines[0].rfind("---------", 0) == 0) {
            lines.erase(lines.begin());
        }
        const std::string text = joined(lines);
        const tt::tool_run run = tt::run_replay({}, text);
        EXPECT_EQ(run.status, 0) << run.err;
        // Compared inside EXPECT_TRUE so that a failure does not print two whole captures.
        EXPECT_TRUE(run.out == text) << "the capture came out changed";
    }
}

TEST(Captures, ALostLineIsToldMissingWhereItWasExpected) {
    const std::string path = captures + "tap.threadtime.txt";
    std::vector<std::string> lines = tt::split_lines(tt::read_file(path));
    const size_t lost = line_with(lines, ":orgin_d_d[", 0);
    // The text is taken before the line is erased, because the report must quote it. The match
    // begins at the colon that ends the tag, and 2 skips that colon and its space, leaving text
    // that starts with ":orgin".
    const std::string text = lines[lost - 1].substr(lines[lost - 1].find(": :orgin") + 2);
    // `lost` counts from 1, so its index is `lost - 1`. After the erase that index holds the line
    // that followed, which is where the search below starts; lines of other tags there are passed
    // over.
    lines.erase(lines.begin() + static_cast<long>(lost) - 1);
    // Where the next of the library's lines now stands.
    const size_t expected = line_with(lines, " Quillon ", lost - 1);
    tt::scratch dir;
    const std::string lost_path = dir.file("lost.txt", joined(lines));
    const tt::tool_run run = tt::run_replay({"--check-log", lost_path});
    EXPECT_EQ(run.status, 1) << run.err;
    // Whatever the capture's form, the missing message is quoted in the tool's own "D/Quillon:
    // text" form, and nothing may follow it.
    EXPECT_EQ(run.out, lost_path + ":" + std::to_string(expected) +
                           ": missing: the replay wrote a message here that the capture lacks\n"
                           "  replay: D/Quillon: " +
                           text + "\n");
}

TEST(Captures, WhatHoldsNothingToCheckExitsTwoWithItsReason) {
    // `reason` is what comes right after the path in the message, so it starts with a colon, and
    // with a line number where a single line is at fault, as in ":2:".
    struct refused {
        const char* file;
        const char* reason;
    } cases[] = {
        {"empty.threadtime.txt", ": nothing to check: no message of the library (tag Quillon)"},
        {"errors-only.threadtime.txt",
         ": nothing to check: no trace of an event and no message below error priority: a "
         "capture filtered by priority"},
        {"no-event.threadtime.txt", ": nothing to check: no trace of an event"},
        {"tap.raw.txt",
         ":2: a line of logcat's raw form, which shows neither the tag nor the "
         "priority"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = captures + c.file;
        const tt::tool_run run = tt::run_replay({"--check-log", path});
        // Status 2 means that no check was made, unlike 1, which reports a difference; standard
        // output stays empty.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("quillon-replay: " + path + c.reason, 0), 0u) << run.err;
    }
    const tt::tool_run missing = tt::run_replay({"--check-log", captures + "no-such-file.txt"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no-such-file.txt: cannot open: "), std::string::npos);
}

TEST(Captures, StandardInputIsReadForADash) {
    const std::string text = tt::read_file(captures + "tap.long.txt");
    // The same text must give the same result through either way of feeding standard input, a pipe
    // being one that cannot be rewound.
    for (const bool piped : {false, true}) {
        const tt::tool_run run = piped ? tt::run_replay_piped({"--check-log", "-"}, text)
                                       : tt::run_replay({"--check-log", "-"}, text);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "agrees: 18 events, 151 messages\n");
    }
    const tt::tool_run empty = tt::run_replay({"--check-log", "-"}, "");
    EXPECT_EQ(empty.status, 2);
    // "<stdin>" takes the place of the path in messages.
    EXPECT_EQ(empty.err.rfind("quillon-replay: <stdin>: nothing to check: ", 0), 0u) << empty.err;
}

TEST(LogFormat, EveryFormIsReadBackByCheckLog) {
    const std::string recording = std::string(QUILLON_RECORDINGS) + "/tap.txt";
    // clang-format off
    struct form {
        const char* words;
        // Null where only the reading back is checked. The stamps count from time 0, so
        // 00:58:41.482 is 58 * 60 + 41.482 = 3521.482 seconds. In the long form one message takes
        // a header line and a text line, so the text there ends after the first message.
        const char* first_two;  // the switch-on's line at time 0, then the start-up's first
    } forms[] = {
        {"threadtime",
         "01-01 00:00:00.000  1234  1290 E Quillon : setQuillon LOG Enable prameter: 1\n"
         "01-01 00:58:41.482  1234  1290 E Quillon :  param:filter.w_w[0]:10,20,30,40\n"},
        {"brief,uid",
         "E/Quillon ( 1000: 1234): setQuillon LOG Enable prameter: 1\n"
         "E/Quillon ( 1000: 1234):  param:filter.w_w[0]:10,20,30,40\n"},
        {"long,epoch,usec",
         "[                   0.000000  1234: 1290 E/Quillon  ]\n"
         "setQuillon LOG Enable prameter: 1\n"},
        {"process", nullptr}, {"tag", nullptr}, {"thread", nullptr}, {"time,year,zone", nullptr},
        {"threadtime,color,monotonic,nsec", nullptr}, {"time,printable", nullptr},
    };
    // clang-format on
    for (const form& f : forms) {
        SCOPED_TRACE(f.words);
        tt::scratch dir;
        const std::string log = dir.path("log.txt");
        const tt::tool_run run =
            tt::run_replay({"--trace", "--log-format", f.words, "--log", log, recording});
        // Fatal, since without a finished run there is no log worth reading back; the forms after
        // it are then not tried.
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string text = tt::read_file(log);
        if (f.first_two != nullptr) {
            EXPECT_EQ(text.substr(0, std::string(f.first_two).size()), f.first_two);
        }
        // The form is not passed on: the check has to tell it from the log's own lines.
        const tt::tool_run checked = tt::run_replay({"--check-log", log});
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
        EXPECT_EQ(checked.out, "agrees: 18 events, 151 messages\n");
    }
    // One good word and one bad: the message must name only the bad one.
    const tt::tool_run bad = tt::run_replay({"--log-format", "threadtime,colour", recording});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("quillon-replay: --log-format: 'colour' is no logcat form", 0), 0u)
        << bad.err;
}

}  // namespace
