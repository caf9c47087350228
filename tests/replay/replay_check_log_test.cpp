// --check-log on captures made from the tool's own traces, rewritten into
// each of logcat's forms with lines of other tags between them: an
// unchanged capture agrees, a changed value is found at its line, and what
// cannot be rebuilt is refused with its line. A capture is also a
// recording for the replay and the figures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "forms/logcat.h"
#include "replay/run_tool.h"

namespace {

using lines = std::vector<std::string>;

// The library's messages as the tool writes them with --log ("D/Quillon: text").
lines traced_log(const std::vector<std::string>& args, const std::string& recording) {
    tt::scratch dir;
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--trace", "--log", dir.path("log.txt"),
                           std::string(QUILLON_RECORDINGS) + "/" + recording});
    const tt::tool_run run = tt::run_replay(all);
    EXPECT_EQ(run.status, 0) << run.err;
    return tt::split_lines(tt::read_file(dir.path("log.txt")));
}

enum class logcat_form { tool, brief, time, threadtime };

// One brief line "P/TAG: text" in `form`, the n-th line of the capture.
std::string in_form(logcat_form form, const std::string& brief, int n) {
    const char priority = brief[0];
    const size_t colon = brief.find(": ");
    const std::string tag = brief.substr(2, colon - 2);
    const std::string text = brief.substr(colon + 2);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "12-23 18:%02d:%02d.%03d", n / 60000 % 60, n / 1000 % 60,
                  n % 1000);
    char padded[16];
    std::snprintf(padded, sizeof padded, "%-8s", tag.c_str());
    switch (form) {
        case logcat_form::tool: return brief;
        case logcat_form::brief:
            return std::string(1, priority) + "/" + padded + "( 1234): " + text;
        case logcat_form::time:
            return std::string(stamp) + " " + priority + "/" + padded + "( 1234): " + text;
        case logcat_form::threadtime:
            return std::string(stamp) + "  1234  1290 " + priority + " " + padded + ": " + text;
    }
    return brief;
}

struct capture_text {
    std::string text;
    // Line in the capture (from 1) of each of the library's messages.
    std::vector<long> line_of;
};

// The messages in `form`, with a line of another tag after every fifth and
// logcat's banner first (but for the tool's own form).
capture_text make_capture(const lines& log, logcat_form form) {
    capture_text c;
    long line = 0;
    int n = 0;
    if (form != logcat_form::tool) {
        c.text += "--------- beginning of main\n";
        ++line;
    }
    for (size_t i = 0; i < log.size(); ++i) {
        c.text += in_form(form, log[i], ++n) + "\n";
        c.line_of.push_back(++line);
        if (form != logcat_form::tool && i % 5 == 4) {
            c.text += in_form(form, "I/InputReader: Reconfiguring input devices", ++n) + "\n";
            ++line;
        }
    }
    return c;
}

const logcat_form all_forms[] = {logcat_form::tool, logcat_form::brief, logcat_form::time,
                                 logcat_form::threadtime};

// Index of the k-th message containing `what`.
size_t nth_with(const lines& log, const std::string& what, int k) {
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].find(what) != std::string::npos && k-- == 0) {
            return i;
        }
    }
    ADD_FAILURE() << "no message " << what;
    return 0;
}

TEST(CheckLog, UnchangedCaptureAgreesAndOneChangedValueIsFoundAtItsLine) {
    struct recording {
        std::vector<std::string> args;
        const char* file;
    } recordings[] = {
        {{"--zephyr-level", "2"}, "fast-swipe.txt"},
        {{"--prop", "ro.hardware=qh2284"}, "two-finger.txt"},
        {{}, "tap.txt"},
    };
    for (const recording& r : recordings) {
        const lines log = traced_log(r.args, r.file);
        ASSERT_GT(log.size(), 40u);
        size_t events = 0;
        for (const std::string& m : log) {
            events += m.find(": output:") != std::string::npos ||
                      m.find(" Down") != std::string::npos || m.find(":type:") == 11;
        }
        for (logcat_form form : all_forms) {
            SCOPED_TRACE(std::string(r.file) + " form " + std::to_string(static_cast<int>(form)));
            tt::scratch dir;
            const capture_text same = make_capture(log, form);
            const tt::tool_run agrees =
                tt::run_replay({"--check-log", dir.file("same.txt", same.text)});
            EXPECT_EQ(agrees.status, 0) << agrees.out << agrees.err;
            EXPECT_EQ(agrees.out, "agrees: " + std::to_string(events) + " events, " +
                                      std::to_string(log.size()) + " messages\n");

            // One value of an output trace in the middle of a stroke (where
            // the "before" trace holds the raw value), one more than it was.
            lines changed = log;
            size_t i = nth_with(log, ": output:", 12);
            while (i > 0 && (log[i].find(": output:") == std::string::npos ||
                             log[i - 1].find(":after:") == std::string::npos)) {
                --i;
            }
            ASSERT_GT(i, 0u);
            const size_t at = changed[i].find("value:") + 6;
            const size_t end = changed[i].find(',', at);
            changed[i].replace(at, end - at,
                               std::to_string(std::stoi(changed[i].substr(at, end - at)) + 1));
            const capture_text other = make_capture(changed, form);
            const std::string path = dir.file("changed.txt", other.text);
            const tt::tool_run differs = tt::run_replay({"--check-log", path});
            EXPECT_EQ(differs.status, 1);
            EXPECT_EQ(differs.out.rfind(path + ":" + std::to_string(other.line_of[i]) +
                                            ": differs\n  device: " + changed[i] + "\n",
                                        0),
                      0u)
                << differs.out;
        }
    }
}

TEST(CheckLog, StopsAtTheFirstDifferenceWithoutReadingTheRest) {
    // An output value changed early in the capture, then a tail that would
    // be refused if it were read: the difference is all the check tells.
    const lines log = traced_log({}, "slow-swipe.txt");
    lines changed = log;
    // An output trace after the filter's, some forty lines in.
    size_t i = 40;
    while (i < log.size() && (log[i].find(": output:") == std::string::npos ||
                              log[i - 1].find(":after:") == std::string::npos)) {
        ++i;
    }
    ASSERT_LT(i + 10, log.size());
    const size_t at = changed[i].find("value:") + 6;
    const size_t end = changed[i].find(',', at);
    changed[i].replace(at, end - at,
                       std::to_string(std::stoi(changed[i].substr(at, end - at)) + 1));
    std::string head;
    for (size_t k = 0; k <= i + 10; ++k) {
        head += changed[k] + "\n";
    }
    std::string second_startup;
    for (const std::string& l : log) {
        second_startup += l + "\n";
    }
    const std::string expected =
        ":" + std::to_string(i + 1) + ": differs\n  device: " + changed[i] + "\n";
    struct tail {
        const char* what;
        std::string text;
    } tails[] = {
        {"none: the capture cut inside an event's traces", ""},
        {"a line of no logcat form", "[  52032.679748] 0003 0035 000001a9\n"},
        {"a NUL byte", std::string("D/Quillon: \0\n", 13)},
        {"a line too long", std::string(replay::capture_reader::max_line + 1, 'a') + "\n"},
        {"a second start-up", second_startup},
    };
    for (const tail& t : tails) {
        SCOPED_TRACE(t.what);
        tt::scratch dir;
        const std::string path = dir.file("c.txt", head + t.text);
        const tt::tool_run run = tt::run_replay({"--check-log", path});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind(path + expected, 0), 0u) << run.out;
        const tt::tool_run piped = tt::run_replay_piped({"--check-log", "-"}, head + t.text);
        EXPECT_EQ(piped.status, 1) << piped.err;
        EXPECT_EQ(piped.out.rfind("<stdin>" + expected, 0), 0u) << piped.out;
    }
}

TEST(CheckLog, WhatCannotBeRebuiltIsReportedWithItsLine) {
    const lines log = traced_log({}, "slow-swipe.txt");
    const size_t down = nth_with(log, " Down", 0);
    const size_t first_before = nth_with(log, "-X:before:", 0);
    const size_t later_before = nth_with(log, "-Y:before:", 10);
    struct refusal {
        const char* what;
        lines capture;
        long line;  // of the capture, from 1
        const char* message;
    };
    std::vector<refusal> cases;
    // Begins mid-stroke, after the start-up.
    cases.push_back({"mid-stroke",
                     lines(log.begin() + static_cast<long>(first_before) + 3, log.end()), 1,
                     "no start-up messages before this one"});
    // The switch-on came after the start-up.
    {
        lines c = log;
        c.erase(c.begin());
        cases.push_back({"traces off", c, 1, "the traces were off when the library started"});
    }
    // A filter trace of an event lost: its output belongs to no "before".
    {
        lines c = log;
        c.erase(c.begin() + static_cast<long>(later_before));
        cases.push_back(
            {"dropped before", c, static_cast<long>(later_before) + 1, "(lines dropped"});
    }
    // The touch-up's own message lost.
    {
        lines c = log;
        const size_t up = nth_with(log, " Up", 0);
        c.erase(c.begin() + static_cast<long>(up));
        cases.push_back({"dropped up", c, static_cast<long>(up), "(lines dropped"});
    }
    // A setQuillonPara call: its arguments are not in the log.
    {
        lines c = log;
        c.insert(c.begin() + static_cast<long>(down),
                 "E/Quillon: before phase:3, pointCount:4, velocity:10, 30, 40");
        cases.push_back({"set para", c, static_cast<long>(down) + 1, "a setQuillonPara call"});
    }
    // Not a logcat line at all.
    {
        lines c = log;
        c.insert(c.begin() + 5, "[  52032.679748] 0003 0035 000001a9");
        cases.push_back({"foreign", c, 6, "not a line of any of logcat's forms"});
    }
    // In logcat's forms: its note that it dropped lines of the library's
    // process, and a second process.
    {
        lines c;
        for (size_t i = 0; i < log.size(); ++i) {
            c.push_back(in_form(logcat_form::brief, log[i], 0));
        }
        lines chatty = c;
        chatty.insert(chatty.begin() + static_cast<long>(down) + 2,
                      "I/chatty  ( 1234): uid=1000(system) InputReader expire 7 lines");
        cases.push_back({"chatty", chatty, static_cast<long>(down) + 3, "logcat dropped lines"});
        // Another process's note is no loss of ours.
        lines other = chatty;
        other[down + 2].replace(other[down + 2].find("1234"), 4, "4321");
        lines second = other;
        second[down + 4].replace(second[down + 4].find("1234"), 4, "5678");
        cases.push_back(
            {"two processes", second, static_cast<long>(down) + 5, "a message of another process"});
    }
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.what);
        tt::scratch dir;
        const std::string path = dir.file("c.txt", make_capture(r.capture, logcat_form::tool).text);
        const tt::tool_run run = tt::run_replay({"--check-log", path});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        const std::string where = "quillon-replay: " + path + ":" +
                                  (r.line > 0 ? std::to_string(r.line) + ": " : std::string());
        EXPECT_EQ(run.err.rfind(where, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    }
}

TEST(CheckLog, EndlessOrBinaryInputIsRefusedBeforeMemoryGrows) {
    // Read whole without a limit, /dev/zero fills memory until the run is killed.
    const tt::tool_run zero = tt::run_replay_bounded({"--check-log", "/dev/zero"}, "", 60);
    EXPECT_EQ(zero.status, 2);
    EXPECT_EQ(zero.err, "quillon-replay: /dev/zero:1: a NUL byte: not a text capture\n");
}

TEST(CheckLog, OverLongLinesAndControlBytesAreRefusedWithTheirLine) {
    const lines log = traced_log({}, "tap.txt");
    const size_t longest = replay::capture_reader::max_line;
    const std::string other_tag = "I/Other( 99): ";
    struct inserted {
        const char* what;
        std::string line;     // put in as the capture's fourth line
        const char* message;  // null: the capture still agrees
    } cases[] = {
        {"longest line", other_tag + std::string(longest - other_tag.size(), 'a'), nullptr},
        {"tab, carriage return and escape", other_tag + "\x1b[0m\ta\r", nullptr},
        {"one byte too long", other_tag + std::string(longest + 1 - other_tag.size(), 'a'),
         "a line longer than 65536 bytes"},
        {"NUL", other_tag + std::string("a\0b", 3), "a NUL byte: not a text capture"},
        {"control byte", other_tag + "a\x01", "a control character (0x01): not a text capture"},
    };
    for (const inserted& c : cases) {
        SCOPED_TRACE(c.what);
        lines with = log;
        with.insert(with.begin() + 3, c.line);
        std::string text;
        for (const std::string& l : with) {
            text += l + "\n";
        }
        tt::scratch dir;
        const std::string path = dir.file("c.txt", text);
        const tt::tool_run checked = tt::run_replay_bounded({"--check-log", path}, "", 60);
        // The same capture as a recording, through a pipe.
        const tt::tool_run replayed = tt::run_replay_piped({}, text);
        if (c.message == nullptr) {
            EXPECT_EQ(checked.status, 0) << checked.err;
            EXPECT_EQ(replayed.status, 0) << replayed.err;
            EXPECT_TRUE(replayed.out == text) << "the capture came out changed";
            continue;
        }
        EXPECT_EQ(checked.status, 2);
        EXPECT_EQ(checked.out, "");
        EXPECT_EQ(checked.err, "quillon-replay: " + path + ":4: " + c.message + "\n");
        EXPECT_EQ(replayed.status, 1);
        EXPECT_EQ(replayed.out, "");
        EXPECT_EQ(replayed.err, std::string("quillon-replay: <stdin>:4: ") + c.message + "\n");
    }
}

TEST(CheckLog, CaptureReaderStopsAtItsSizeWithTheLine) {
    // Pieces as reads hand them over: a line split between two pieces
    // counts as one, and the size counts every byte.
    replay::capture_reader reader(11);
    std::string text;
    EXPECT_TRUE(reader.append("ab\ncd", text));
    EXPECT_TRUE(reader.append("ef\ngh\n", text));
    EXPECT_EQ(text, "ab\ncdef\ngh\n");
    // The line where the first byte too many stands, not the piece's last.
    EXPECT_FALSE(reader.append("i\nj\n", text));
    EXPECT_EQ(reader.error_line, 4);
    EXPECT_EQ(reader.error, "a capture longer than 11 bytes");
    EXPECT_EQ(text, "ab\ncdef\ngh\n");

    // Taken line by line: the bytes before the one refused pass.
    replay::capture_reader counting(5);
    EXPECT_EQ(counting.accept("ab\n"), 3u);
    EXPECT_EQ(counting.accept("c\nde"), 2u);
    EXPECT_EQ(counting.error_line, 3);
    EXPECT_EQ(counting.error, "a capture longer than 5 bytes");
    replay::capture_reader control;
    EXPECT_EQ(control.accept(std::string("a\nb\0c", 5)), 3u);
    EXPECT_EQ(control.error_line, 2);
    EXPECT_EQ(control.error, "a NUL byte: not a text capture");

    replay::capture_reader lines_reader;
    std::string long_text;
    const std::string half(replay::capture_reader::max_line / 2, 'x');
    EXPECT_TRUE(lines_reader.append("a\n" + half, long_text));
    EXPECT_TRUE(lines_reader.append(half, long_text));
    EXPECT_FALSE(lines_reader.append("x", long_text));
    EXPECT_EQ(lines_reader.error_line, 2);
    EXPECT_EQ(lines_reader.error, "a line longer than 65536 bytes");
}

TEST(CheckLog, CaptureIsARecordingForTheReplayAndTheFigures) {
    const std::string recording = std::string(QUILLON_RECORDINGS) + "/fast-swipe.txt";
    const lines log = traced_log({"--zephyr-level", "2"}, "fast-swipe.txt");
    tt::scratch dir;
    const capture_text capture = make_capture(log, logcat_form::threadtime);
    const std::string path = dir.file("capture.txt", capture.text);

    // Replayed, an unchanged capture comes out as it came in.
    const tt::tool_run replayed = tt::run_replay({path});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, capture.text);

    // The figures from the stroke's positions are those of the recording;
    // the capture holds fewer events (no SYN_REPORT, no tracking id 0). The
    // runs' labels differ.
    const auto figures = [](const std::string& err) {
        lines kept;
        bool from_positions = false;
        for (const std::string& l : tt::split_lines(err)) {
            from_positions = from_positions || l.find("X/Y events") != std::string::npos;
            const std::string label = l.substr(
                l.find_first_not_of(' ') == std::string::npos ? 0 : l.find_first_not_of(' '));
            if (from_positions && l.find("events changed") == std::string::npos &&
                label != "replay" && label != "level 2") {
                kept.push_back(l);
            }
        }
        return kept;
    };
    const tt::tool_run from_capture = tt::run_replay({"--stats", path});
    const tt::tool_run from_recording =
        tt::run_replay({"--stats", "--zephyr-level", "2", recording});
    ASSERT_EQ(from_capture.status, 0) << from_capture.err;
    ASSERT_EQ(from_recording.status, 0) << from_recording.err;
    const lines a = figures(from_capture.err);
    EXPECT_GT(a.size(), 10u);
    EXPECT_EQ(a, figures(from_recording.err));
}

// A capture taken where the platform set the level: replayed as a
// recording it keeps that level, so its figures are of the prediction; a
// level on the command line still decides.
TEST(CheckLog, CaptureKeepsThePlatformsLevel) {
    const lines log =
        traced_log({"--prop", "ro.hardware=qh2284", "--prop", "sys.input.TouchZephyrLevel=2"},
                   "fast-swipe.txt");
    tt::scratch dir;
    const capture_text capture = make_capture(log, logcat_form::threadtime);
    const std::string path = dir.file("capture.txt", capture.text);
    // Every output trace the replay writes is the device's.
    const tt::tool_run replayed = tt::run_replay({path});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, capture.text);

    const auto cells = [](const tt::tool_run& run, const std::string& label) {
        for (const std::string& l : tt::split_lines(run.err)) {
            if (l.rfind("  " + label, 0) == 0) {
                std::string rest = l.substr(label.size() + 2);
                return rest.substr(rest.find_first_not_of(' '));
            }
        }
        return std::string("(no row)");
    };
    const tt::tool_run platform = tt::run_replay({"--stats", "--density", "146", path});
    ASSERT_EQ(platform.status, 0) << platform.err;
    EXPECT_EQ(cells(platform, "strokes predicted"), "1 of 1");
    EXPECT_EQ(cells(platform, "latency (ms)"), "20.0");
    for (const std::vector<std::string>& off :
         {std::vector<std::string>{"--zephyr-level", "0"},
          std::vector<std::string>{"--prop", "sys.input.TouchZephyrLevel=0"}}) {
        std::vector<std::string> args = {"--stats", "--density", "146"};
        args.insert(args.end(), off.begin(), off.end());
        args.push_back(path);
        const tt::tool_run run = tt::run_replay(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(cells(run, "strokes predicted"), "0 of 1") << off[0];
        EXPECT_EQ(cells(run, "latency (ms)"), "off") << off[0];
    }
}

}  // namespace
