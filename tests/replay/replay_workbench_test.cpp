// The workbench through the tool: --stats, --report and the comparisons
// leave the replayed output and the user's messages exactly as a plain
// replay writes them, and give figures of fresh runs.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include <string>
#include <vector>

#include "replay/run_tool.h"

namespace {

// A swipe with a rest before it, and tuning lines that switch the user's
// tracing off and on again and choose the prediction level mid-stream.
std::string tuned_recording() {
    std::vector<tt::ev> events = tt::swipe(40, 9, -4);
    std::string text = tt::labelled_lines(std::vector<tt::ev>(events.begin(), events.begin() + 20));
    text += "#! setQuillonLogEnable 0\n#! setZephyrLevel 2\n";
    text += tt::labelled_lines(std::vector<tt::ev>(events.begin() + 20, events.begin() + 60));
    text += "#! setQuillonLogEnable 1\n";
    text += tt::labelled_lines(std::vector<tt::ev>(events.begin() + 60, events.end()));
    return text;
}

// The cells of the row whose label starts with `label` in a --stats table.
std::string row(const std::string& table, const std::string& label) {
    for (const std::string& line : tt::split_lines(table)) {
        if (line.compare(0, label.size() + 2, "  " + label) == 0) {
            return line.substr(label.size() + 2);
        }
    }
    return "(no row " + label + ")";
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        const size_t begin = i;
        while (i < text.size() && text[i] != ' ') {
            ++i;
        }
        if (i > begin) {
            found.push_back(text.substr(begin, i - begin));
        }
    }
    return found;
}

}  // namespace

// The workbench keeps the traces on for the prediction's output: the user
// sees neither those traces nor its calls, and no value changes.
static void expect_workbench_replays_as_plain(const std::string& path) {
    tt::scratch dir;
    for (const bool trace : {false, true}) {
        std::vector<std::string> common = {"--zephyr-level", "3", path};
        if (trace) {
            common.insert(common.begin(), "--trace");
        }
        std::vector<std::string> plain = common;
        plain.insert(plain.begin(), {"--log", dir.path("plain.log")});
        std::vector<std::string> bench = common;
        bench.insert(bench.begin(),
                     {"--stats", "--report", dir.path("r.html"), "--log", dir.path("bench.log"),
                      "--export", dir.path("e.csv"), "--stats-json", dir.path("s.json"),
                      "--reference", "kalman", "--reference", "one-euro"});
        const tt::tool_run a = tt::run_replay(plain);
        const tt::tool_run b = tt::run_replay(bench);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(b.out, a.out) << path;
        EXPECT_EQ(tt::read_file(dir.path("bench.log")), tt::read_file(dir.path("plain.log")))
            << path << (trace ? " traced" : "");
        EXPECT_EQ(a.err, "");
        EXPECT_NE(b.err.find("\nprediction\n"), std::string::npos);
    }
}

TEST(Workbench, OutputAndLogAreThoseOfAPlainReplay) {
    tt::scratch dir;
    expect_workbench_replays_as_plain(dir.file("swipe.txt", tuned_recording()));
    expect_workbench_replays_as_plain(std::string(QUILLON_TOOL_TEST_DATA) +
                                      "/touchscreen-swipe.yml");
}

TEST(Workbench, OutputAndLogOfAnEvemuRecordingAreThoseOfAPlainReplay) {
    const std::string evemu =
        std::string(QUILLON_TRACES) +
        "/evemu-devices/Atmel maXTouch Touchscreen.1-finger-drag-up-down.events";
    if (!tt::file_exists(evemu)) {
        GTEST_SKIP() << "needs the shared recording " << evemu << " (QUILLON_SHARED_DATA)";
    }
    expect_workbench_replays_as_plain(evemu);
}

// --stats on standard error, after the replay; standard input and a file
// give the same figures; the prediction is held against a fresh run
// without it.
TEST(Workbench, StatsOfARunWithThePrediction) {
    tt::scratch dir;
    const std::string recording = tuned_recording();
    const tt::tool_run file = tt::run_replay({"--stats", dir.file("swipe.txt", recording)});
    const tt::tool_run piped = tt::run_replay_piped({"--stats"}, recording);
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(piped.err, file.err);
    EXPECT_EQ(piped.out, file.out);

    const std::string& table = file.err;
    EXPECT_EQ(words(row(table, "events")), std::vector<std::string>({"128"}));
    EXPECT_EQ(words(row(table, "strokes")), std::vector<std::string>({"1"}));
    EXPECT_EQ(words(row(table, "latency (ms)")), std::vector<std::string>({"20.0"}));
    EXPECT_NE(table.find("error without prediction (output with the prediction off)\n"),
              std::string::npos);
    EXPECT_NE(table.find("error of the prediction stage, before the filter\n"), std::string::npos);
    // The recording's own messages come before the table.
    EXPECT_LT(table.find("E/Quillon: setZephyrLevel"), table.find("\nevents\n"));
}

// Two runs side by side. Two runs of the same level give the same column:
// each run, the one without prediction too, starts from the library as
// freshly loaded.
TEST(Workbench, ComparesTwoLevelsAndTwoDeviceRecords) {
    tt::scratch dir;
    const std::string path = dir.file("swipe.txt", tt::labelled_lines(tt::swipe(40, 9, -4)));
    const tt::tool_run levels = tt::run_replay(
        {"--stats", "--log", "/dev/null", "--density", "146", "--compare-levels", "0", "2", path});
    ASSERT_EQ(levels.status, 0) << levels.err;
    EXPECT_EQ(words(tt::split_lines(levels.err)[0]),
              std::vector<std::string>({"level", "0", "level", "2"}));
    EXPECT_EQ(words(row(levels.err, "latency (ms)")), std::vector<std::string>({"off", "20.0"}));
    // The output is the first run's.
    EXPECT_EQ(levels.out, tt::run_replay({"--log", "/dev/null", path}).out);

    const tt::tool_run same = tt::run_replay(
        {"--stats", "--log", "/dev/null", "--density", "146", "--compare-levels", "2", "2", path});
    ASSERT_EQ(same.status, 0) << same.err;
    bool rows = false;
    const std::vector<std::string> table = tt::split_lines(same.err);
    for (size_t i = 1; i < table.size() && table[i] != "figures taken with"; ++i) {
        const std::string& line = table[i];
        // Labels are shorter than 40 characters; the cells follow.
        if (line.size() > 40 && line[0] == ' ') {
            const std::vector<std::string> cells = words(line.substr(40));
            const size_t half = cells.size() / 2;
            EXPECT_EQ(std::vector<std::string>(cells.begin(), cells.begin() + half),
                      std::vector<std::string>(cells.begin() + half, cells.end()))
                << line;
            rows = true;
        }
    }
    EXPECT_TRUE(rows);

    const std::string off =
        dir.file("off.params", "0 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n");
    const std::string on =
        dir.file("on.params", "1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n");
    const tt::tool_run records =
        tt::run_replay({"--stats", "--report", dir.path("c.html"), "--compare", off, on, path});
    ASSERT_EQ(records.status, 0) << records.err;
    EXPECT_NE(records.err.find("off.params"), std::string::npos);
    const std::vector<std::string> changed = words(row(records.err, "events changed"));
    ASSERT_EQ(changed.size(), 6u) << records.err;  // "N (P %)" of each run
    EXPECT_EQ(changed[0], "0");
    EXPECT_NE(changed[3], "0");
    const std::string page = tt::read_file(dir.path("c.html"));
    EXPECT_NE(page.find("off.params"), std::string::npos);
    EXPECT_NE(page.find("on.params"), std::string::npos);
}

// A swipe whose finger comes with tracking id 3, as some panels number
// their contacts: the further-contact reset disables the filter right after
// the touch-down. The tool says so in one warning line, the table and the
// report, and gives no figure for the library.
TEST(Workbench, SaysWhenTheLibraryFollowedNoStroke) {
    tt::scratch dir;
    std::vector<tt::ev> events = tt::swipe(30, 9, -4);
    for (tt::ev& e : events) {
        if (e.type == 3 && e.code == 57 && e.value == 0) {
            e.value = 3;
        }
    }
    const std::string path = dir.file("id3.txt", tt::labelled_lines(events));
    const tt::tool_run run =
        tt::run_replay({"--stats", "--zephyr-level", "2", "--log", "/dev/null", "--density", "146",
                        "--report", dir.path("r.html"), path});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = tt::split_lines(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "quillon-replay: warning: the library filtered none of the 1 stroke: 1 stroke not "
              "filtered: a further contact (tracking id above 0) disabled the filter");
    EXPECT_EQ(words(row(run.err, "strokes filtered")), std::vector<std::string>({"0", "of", "1"}));
    EXPECT_EQ(words(row(run.err, "not filtered: further contact")),
              std::vector<std::string>({"1"}));
    EXPECT_EQ(row(run.err, "samples").find("- (further contact)") != std::string::npos, true)
        << run.err;
    const std::string page = tt::read_file(dir.path("r.html"));
    EXPECT_NE(page.find("The library left most of this recording alone"), std::string::npos);
    EXPECT_NE(page.find("disabled the filter at frame 0"), std::string::npos);

    // The same swipe with tracking id 0 is followed: no warning.
    const tt::tool_run followed =
        tt::run_replay({"--stats", "--log", "/dev/null", "--density", "146",
                        dir.file("id0.txt", tt::labelled_lines(tt::swipe(30, 9, -4)))});
    EXPECT_EQ(followed.err.find("warning"), std::string::npos) << followed.err;
    EXPECT_EQ(words(row(followed.err, "strokes filtered")),
              std::vector<std::string>({"1", "of", "1"}));
}

// Any number of runs: the params files run up to the next option, the last
// name at the end of the command line being the recording; the levels up
// to the first word that is no integer.
TEST(Workbench, ComparesAnyNumberOfRuns) {
    tt::scratch dir;
    const std::string swipe = tt::labelled_lines(tt::swipe(40, 9, -4));
    const std::string path = dir.file("swipe.txt", swipe);
    const tt::tool_run levels = tt::run_replay({"--stats", "--log", "/dev/null", "--density", "146",
                                                "--compare-levels", "0", "1", "2", "3", path});
    ASSERT_EQ(levels.status, 0) << levels.err;
    EXPECT_EQ(words(tt::split_lines(levels.err)[0]),
              std::vector<std::string>({"level", "0", "level", "1", "level", "2", "level", "3"}));

    const std::string record = " 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n";
    const std::string a = dir.file("a.params", "1" + record);
    const std::string b = dir.file("b.params", "0" + record);
    const std::string c = dir.file("c.params", "1" + record);
    const tt::tool_run records =
        tt::run_replay({"--stats", "--log", "/dev/null", "--density", "146", "--report",
                        dir.path("r.html"), "--compare", a, b, c, path});
    ASSERT_EQ(records.status, 0) << records.err;
    EXPECT_EQ(words(tt::split_lines(records.err)[1]),
              std::vector<std::string>({"a.params", "b.params", "c.params"}))
        << records.err;
    EXPECT_EQ(records.out, tt::run_replay({"--log", "/dev/null", "--params", a, path}).out);
    // The legend gives each params file with its 17 values.
    const std::string page = tt::read_file(dir.path("r.html"));
    EXPECT_NE(page.find("params file " + b + ": 0" + record.substr(0, record.size() - 1)),
              std::string::npos);
    // Standard input after the files: "-" ends them.
    const tt::tool_run piped = tt::run_replay_piped(
        {"--stats", "--log", "/dev/null", "--density", "146", "--compare", a, b, c, "-"}, swipe);
    EXPECT_EQ(piped.err, records.err);
    EXPECT_EQ(tt::run_replay({"--compare", a}).status, 2);
    EXPECT_EQ(tt::run_replay({"--compare-levels", "2", path}).status, 2);
}

// The data for a notebook: a CSV row per frame of each run, the figures of
// each run as JSON; the reference filters as runs of their own.
TEST(Workbench, ExportsFramesAndFiguresWithTheReferenceRuns) {
    tt::scratch dir;
    const std::string path = dir.file("swipe.txt", tt::labelled_lines(tt::swipe(30, 9, -4)));
    const tt::tool_run run =
        tt::run_replay({"--log", "/dev/null", "--zephyr-level", "2", "--reference",
                        "one-euro:1,0.01,1", "--export", dir.path("frames.csv"), "--stats-json",
                        dir.path("figures.json"), "--stats", "--density", "146", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(words(tt::split_lines(run.err)[0]),
              std::vector<std::string>({"level", "2", "one-euro", "1,0.01,1"}));
    const std::vector<std::string> rows = tt::split_lines(tt::read_file(dir.path("frames.csv")));
    ASSERT_EQ(rows.size(), 1u + 2 * 31);  // header, then 31 frames of each run
    EXPECT_EQ(rows[0],
              "run,stroke,frame,time_ms,raw_x,raw_y,output_x,output_y,predicted_x,predicted_y,"
              "target_x,target_y,latency_ms,filtered,predicting");
    EXPECT_EQ(rows[1].compare(0, 26, "level 2,1,0,0,300,900,300,"), 0) << rows[1];
    // A label with commas is quoted.
    EXPECT_EQ(rows[32].compare(0, 26, "\"one-euro 1,0.01,1\",1,0,0,"), 0) << rows[32];
    // The last frames' targets lie past the stroke's end: empty.
    EXPECT_NE(rows[31].find(",,,20,1,1"), std::string::npos) << rows[31];
    const std::string json = tt::read_file(dir.path("figures.json"));
    EXPECT_EQ(json.compare(0, 14, "{\"recording\":\""), 0) << json.substr(0, 40);
    EXPECT_NE(json.find("\"settings\":\"default device record: 1 146 10 20 30 40"),
              std::string::npos);
    EXPECT_NE(json.find("\"settings\":\"1-euro filter on the raw strokes: min cutoff 1 Hz"),
              std::string::npos);
    EXPECT_NE(json.find("\"error_without_prediction\":{\"samples\":"), std::string::npos);

    // Errors: the command line, and an export that cannot be written
    // leaves nothing behind.
    EXPECT_EQ(tt::run_replay({"--reference", "median", path}).status, 2);
    EXPECT_EQ(tt::run_replay({"--reference", "kalman:1,2", path}).status, 2);
    EXPECT_EQ(tt::run_replay({"--export", "", path}).status, 2);
    const tt::tool_run unwritable =
        tt::run_replay({"--log", "/dev/null", "--export", dir.path("no/frames.csv"), path});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("no/frames.csv: cannot open the export"), std::string::npos)
        << unwritable.err;
}

// The shared tablet recording: its finger's tracking id is above 0, so the
// library leaves it alone, and its device description gives a resolution
// the default device record's density is far from.
TEST(Workbench, TabletRecordingIsLeftAloneAndItsResolutionDisagrees) {
    const std::string tablet =
        std::string(QUILLON_TRACES) + "/aosp/google_pixel_tablet_touchscreen.evemu";
    if (!tt::file_exists(tablet)) {
        GTEST_SKIP() << "needs the shared recording " << tablet << " (QUILLON_SHARED_DATA)";
    }
    tt::scratch dir;
    const tt::tool_run run =
        tt::run_replay({"--stats", "--log", "/dev/null", "--report", dir.path("t.html"), tablet});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = tt::split_lines(run.err);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "quillon-replay: warning: the recording gives the panel's resolution as "
              "11 units/mm (110 px/cm); the device record's density of 146 px/cm "
              "differs from it by 33 %");
    EXPECT_NE(lines[1].find("the library filtered none of the 1 stroke"), std::string::npos);
    EXPECT_EQ(words(row(run.err, "density, record / recording (px/cm)")),
              std::vector<std::string>({"146", "/", "110", "(33", "%)"}));
    const std::string page = tt::read_file(dir.path("t.html"));
    EXPECT_NE(page.find("The library left most of this recording alone"), std::string::npos);
    EXPECT_NE(page.find("resolution as 11 units/mm (110 px/cm)"), std::string::npos);
}

TEST(Workbench, ReportIsWrittenAndErrorsStopBeforeAnyRun) {
    tt::scratch dir;
    const std::string path = dir.file("swipe.txt", tt::labelled_lines(tt::swipe(20, 9, -4)));
    const tt::tool_run run = tt::run_replay({"--report", dir.path("r.html"), path});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string page = tt::read_file(dir.path("r.html"));
    EXPECT_EQ(page.compare(0, 15, "<!DOCTYPE html>"), 0);
    EXPECT_NE(page.find("swipe.txt"), std::string::npos);

    const tt::tool_run unwritable = tt::run_replay({"--report", dir.path("no/r.html"), path});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.out, "");
    const tt::tool_run bad_params =
        tt::run_replay({"--compare", dir.file("a", "1 2 3\n"), dir.file("b", ""), path});
    EXPECT_EQ(bad_params.status, 1);
    EXPECT_EQ(bad_params.out, "");
    // A bad line stops the first run; no figures follow.
    const tt::tool_run bad_line = tt::run_replay({"--stats"}, "[ 1.000000] 0003 zz 00000001\n");
    EXPECT_EQ(bad_line.status, 1);
    EXPECT_EQ(bad_line.err.find("events"), std::string::npos) << bad_line.err;

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--compare", "a"},
          std::vector<std::string>{"--compare-levels", "1", "x", path},
          std::vector<std::string>{"--compare-levels", "1", "2", "--zephyr-level", "1", path},
          std::vector<std::string>{"--params", "a", "--compare", "a", "b", path},
          std::vector<std::string>{"--compare", "a", "b", "--compare-levels", "1", "2", path}}) {
        EXPECT_EQ(tt::run_replay(args).status, 2) << args[0];
    }
}

// The progress line only when asked (the tests' standard error is no
// terminal); asked, its last state stays with a line feed.
TEST(Progress, OnlyWhenAskedAndThenItsLastCountStays) {
    tt::scratch dir;
    const std::string path = dir.file("swipe.txt", tt::labelled_lines(tt::swipe(20, 9, -4)));
    const tt::tool_run quiet = tt::run_replay({"--log", "/dev/null", path});
    EXPECT_EQ(quiet.err, "");
    const tt::tool_run shown = tt::run_replay({"--progress", "--log", "/dev/null", path});
    EXPECT_EQ(shown.out, quiet.out);
    const std::string last = "\rquillon-replay: replayed 68 events (100 %)\n";
    ASSERT_GE(shown.err.size(), last.size());
    EXPECT_EQ(shown.err.substr(shown.err.size() - last.size()), last);
    const tt::tool_run from_stdin =
        tt::run_replay({"--progress", "--log", "/dev/null"}, tt::read_file(path));
    // (The tests' standard input is a file, so its size is known.)
    EXPECT_EQ(from_stdin.err, last);
    const tt::tool_run piped =
        tt::run_replay_piped({"--progress", "--log", "/dev/null"}, tt::read_file(path));
    EXPECT_EQ(piped.err, "\rquillon-replay: replayed 68 events\n");
    const tt::tool_run yaml =
        tt::run_replay({"--progress", "--log", "/dev/null",
                        std::string(QUILLON_TOOL_TEST_DATA) + "/touchscreen-swipe.yml"});
    EXPECT_EQ(yaml.err, "\rquillon-replay: replayed 155 events (100 %)\n");
    EXPECT_EQ(tt::run_replay({"--no-progress", "--log", "/dev/null", path}).err, "");
}

namespace {

// An input that is not a regular file is copied for the runs: into TMPDIR,
// and no further than the copy limit.
TEST(Workbench, TheCopyOfAPipeHonoursTmpdirAndItsLimit) {
    const std::string recording = tt::labelled_lines(tt::swipe(40, 9, -4));
    tt::scratch dir;
    const std::string missing = dir.path("no-such-folder");
    const tt::tool_run no_folder =
        tt::run_replay_piped({"--stats"}, recording, {"TMPDIR=" + missing});
    EXPECT_EQ(no_folder.status, 1);
    EXPECT_EQ(no_folder.err, "quillon-replay: cannot create a temporary file in " + missing +
                                 ": No such file or directory\n");

    const tt::tool_run in_folder =
        tt::run_replay_piped({"--stats"}, recording, {"TMPDIR=" + dir.path("")});
    EXPECT_EQ(in_folder.status, 0) << in_folder.err;

    const std::string limit = std::to_string(recording.size() - 1);
    const tt::tool_run over = tt::run_replay_piped({"--stats", "--copy-limit", limit}, recording);
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.out, "");
    EXPECT_EQ(over.err, "quillon-replay: <stdin>: longer than " + limit +
                            " bytes, the most the workbench copies of an input that is not a "
                            "regular file (--copy-limit)\n");
    const tt::tool_run at = tt::run_replay_piped(
        {"--stats", "--copy-limit=" + std::to_string(recording.size())}, recording);
    EXPECT_EQ(at.status, 0) << at.err;

    // A device that never ends stops at the limit.
    const tt::tool_run zero =
        tt::run_replay({"--report", dir.path("r.html"), "--copy-limit", "1M", "/dev/zero"});
    EXPECT_EQ(zero.status, 1);
    EXPECT_NE(zero.err.find("/dev/zero: longer than 1048576 bytes"), std::string::npos) << zero.err;
    EXPECT_FALSE(tt::file_exists(dir.path("r.html")));

    for (const char* bad : {"0", "", "1T", "-5", "12x", "9999999999999"}) {
        SCOPED_TRACE(bad);
        const tt::tool_run refused = tt::run_replay({"--stats", "--copy-limit", bad}, recording);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("--copy-limit needs a size"), std::string::npos);
    }
}

// The export and the report go through the runs a stroke at a time: their
// memory does not follow the recording. Eight times the strokes may not take
// half as much memory again (the runs held whole took about 90 bytes an
// event: several times as much).
TEST(ReplayWorkbench, ExportAndReportMemoryDoesNotFollowTheRecording) {
    if (!tt::memory_is_the_tools()) {
        GTEST_SKIP() << "the tool's memory is not its own under an emulator or a sanitizer";
    }
    tt::scratch dir;
    const std::string short_one = dir.file("short.txt", tt::numeric_lines(tt::swipes(20, 600)));
    const std::string long_one = dir.file("long.txt", tt::numeric_lines(tt::swipes(160, 600)));
    // The truth's columns of the export are made a stroke at a time too.
    const std::string truth =
        dir.file("truth.csv", "sec,usec,x,y\n10,0,300,900\n10,8000,301,900\n");
    const std::vector<std::vector<std::string>> outputs = {
        {"--export", dir.path("out")},
        {"--report", dir.path("out")},
        {"--export", dir.path("out"), "--truth", truth},
    };
    for (const std::vector<std::string>& output : outputs) {
        SCOPED_TRACE(output.back());
        long peak[2] = {0, 0};
        int k = 0;
        for (const std::string& recording : {short_one, long_one}) {
            std::vector<std::string> args = {"--log", "/dev/null"};
            args.insert(args.end(), output.begin(), output.end());
            args.push_back(recording);
            const tt::tool_run run = tt::run_replay(args);
            ASSERT_EQ(run.status, 0) << run.err;
            peak[k++] = run.peak_kib;
        }
        EXPECT_LT(peak[1], peak[0] * 3 / 2) << peak[0] << " KiB, then " << peak[1] << " KiB";
    }
}

// A comparison of many records keeps a few files open, not one or two per
// run: with the open-file limit at 64, a comparison of 80 records runs.
TEST(ReplayWorkbench, ACompareOfManyRecordsStaysWithinTheOpenFileLimit) {
    tt::scratch dir;
    const std::string recording = dir.file("r.txt", tt::labelled_lines(tt::swipe(40, 9, -4)));
    std::vector<std::string> args = {"--stats",        "--log", "/dev/null",
                                     "--zephyr-level", "2",     "--compare"};
    for (int i = 0; i < 80; ++i) {
        args.push_back(dir.file("p" + std::to_string(i) + ".params",
                                "1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 " +
                                    std::to_string(40 + i) + "\n"));
    }
    args.push_back(recording);
    const tt::tool_run run = tt::run_replay_prepared(args, "", [] {
        rlimit limit{64, 64};
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 400);
    EXPECT_NE(run.err.find("p79.params"), std::string::npos);
}

// A recording's name that is not UTF-8 is escaped in the figures file, which
// stays JSON.
TEST(ReplayWorkbench, AFileNameThatIsNotUtf8IsEscapedInTheFiguresFile) {
    tt::scratch dir;
    const std::string recording = dir.file("r\xff.txt", tt::labelled_lines(tt::swipe(30, 9, -4)));
    const tt::tool_run run = tt::run_replay({"--stats-json", dir.path("s.json"), recording});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string json = tt::read_file(dir.path("s.json"));
    EXPECT_EQ(json.find('\xff'), std::string::npos);
    EXPECT_NE(json.find("r\\udcff.txt\""), std::string::npos) << json.substr(0, 200);
}

// A plain replay of a YAML recording from a pipe copies it for its two
// readings: that copy stops at the copy limit as the workbench's does.
TEST(ReplayPipes, AYamlRecordingFromAPipeIsCopiedUpToTheCopyLimit) {
    const std::string yaml = tt::read_file(QUILLON_TOOL_TEST_DATA "/touchscreen-swipe.yml");
    const tt::tool_run over = tt::run_replay_piped({"--copy-limit", "4K"}, yaml);
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.out, "");
    EXPECT_NE(over.err.find(": longer than 4096 bytes, the most copied of a YAML recording that "
                            "is not a regular file (--copy-limit)\n"),
              std::string::npos)
        << over.err;
    const tt::tool_run at =
        tt::run_replay_piped({"--copy-limit", std::to_string(yaml.size())}, yaml);
    EXPECT_EQ(at.status, 0) << at.err;
    EXPECT_EQ(at.out, tt::run_replay({}, yaml).out);
}

// With standard input closed, a file the tool opens would take its place:
// the tool would read its own temporary log as the recording.
TEST(ReplayPipes, AClosedStandardInputAsTheInputIsRefused) {
    tt::scratch dir;
    const std::string log = dir.path("y.log");
    const std::string err = dir.path("err");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (e < 0 || dup2(e, 2) < 0) _exit(126);
        close(0);
        std::vector<std::string> words;
        std::istringstream emulator(QUILLON_REPLAY_EMULATOR);
        for (std::string word; emulator >> word;) words.push_back(word);
        words.insert(words.end(), {QUILLON_REPLAY, "--log", log});
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(tt::read_file(err),
              "quillon-replay: <stdin>: cannot read: standard input is closed\n");
    EXPECT_FALSE(tt::file_exists(log));
}

// Levels compared are scored against one common latency, by default that
// of the highest level: its table marks the best, the errors against each
// run's own latency (which favour the shortest) mark none.
TEST(Workbench, LevelsAreScoredAtTheLatencyOfTheHighestLevel) {
    tt::scratch dir;
    const std::string path = dir.file("swipe.txt", tt::labelled_lines(tt::swipe(40, 9, -4)));
    const auto section = [](const std::string& err, const std::string& heading) {
        const size_t at = err.find("\n" + heading);
        return at == std::string::npos ? std::string() : err.substr(at + 1);
    };
    const tt::tool_run levels = tt::run_replay({"--stats", "--log", "/dev/null", "--density", "146",
                                                "--compare-levels", "0", "1", "3", path});
    ASSERT_EQ(levels.status, 0) << levels.err;
    const std::string common = section(levels.err, "against the finger one common latency later");
    EXPECT_EQ(common.rfind("against the finger one common latency later (10.0 ms, that of level 3, "
                           "the highest level compared)\n",
                           0),
              0u)
        << levels.err;
    EXPECT_NE(common.find("\u2713"), std::string::npos);
    const std::string table = levels.err.substr(0, levels.err.find("\nfigures taken with"));
    const std::string own = section(table, "error of the output");
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.find("\u2713"), std::string::npos) << own;
    EXPECT_NE(row(levels.err, "common latency").find("10.0 ms"), std::string::npos);

    // --latency sets it; a run that never predicts has none.
    const tt::tool_run given =
        tt::run_replay({"--stats", "--log", "/dev/null", "--density", "146", "--compare-levels",
                        "0", "1", "3", "--latency", "20", path});
    EXPECT_NE(given.err.find("common latency later (20.0 ms, from --latency)"), std::string::npos)
        << given.err;
    const tt::tool_run off =
        tt::run_replay({"--stats", "--log", "/dev/null", "--density", "146", path});
    EXPECT_EQ(off.err.find("common latency later"), std::string::npos);
    EXPECT_NE(row(off.err, "common latency").find("none: no run predicts"), std::string::npos);
}

// The figures gathered while the runs replay rest on guesses from the
// plans: whether a run predicts, which run without the prediction it is held
// against, and the common latency (--latency, else the highest level's).
// Where the finished runs turn out otherwise, the figures are computed again.
// Guessed right or wrong, they are those of the runs replayed one after the
// other (with a progress line), which gather nothing while they replay.
TEST(Workbench, FiguresGatheredWhileTheRunsReplayAreThoseOfRunsOneAfterTheOther) {
    tt::scratch dir;
    const std::vector<tt::ev> events = tt::swipe(40, 9, -4);
    const auto level_midway = [&](int level) {
        const auto half = events.begin() + static_cast<long>(events.size() / 2);
        return tt::labelled_lines(std::vector<tt::ev>(events.begin(), half)) +
               "#! setZephyrLevel " + std::to_string(level) + "\n" +
               tt::labelled_lines(std::vector<tt::ev>(half, events.end()));
    };
    const std::string plain = dir.file("plain.txt", tt::labelled_lines(events));
    const std::string to_level_3 = dir.file("to-level-3.txt", level_midway(3));
    const std::string to_level_2 = dir.file("to-level-2.txt", level_midway(2));
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"as guessed: level 2", {"--zephyr-level", "2", plain}},
        {"as guessed: levels 0 and 2", {"--compare-levels", "0", "2", plain}},
        {"as guessed: --latency", {"--compare-levels", "0", "1", "--latency", "15", plain}},
        // Switched to 10 ms midway: the common latency is not the 20 ms guessed.
        {"latency guessed wrong", {"--zephyr-level", "2", to_level_3}},
        {"latency guessed wrong, levels", {"--compare-levels", "1", "2", to_level_3}},
        // Guessed not to predict: held against no run, at no common latency.
        {"prediction guessed wrong", {"--zephyr-level", "0", to_level_2}},
        // Level 0 predicts too: its run without the prediction replays after.
        {"prediction guessed wrong, levels", {"--compare-levels", "0", "1", to_level_2}},
        // The start-up fails, which the guess does not foresee.
        {"start-up failure not guessed", {"--ioctl-error", "--latency", "20", plain}},
    };
    for (const auto& c : cases) {
        const auto figures = [&](const char* progress) {
            std::vector<std::string> args = {progress,          "--log", "/dev/null",
                                             "--density",       "146",   "--stats-json",
                                             dir.path("f.json")};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const tt::tool_run run = tt::run_replay(args);
            EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
            return tt::read_file(dir.path("f.json"));
        };
        const std::string gathered = figures("--no-progress");
        EXPECT_NE(gathered.find("\"common_latency\""), std::string::npos) << c.what;
        EXPECT_EQ(gathered, figures("--progress")) << c.what;
    }
}

// The export and the report's strokes are made while the figures are still
// being computed, but the export's failure is told in its turn: after the
// figures, with nothing written after it; the outputs before it stay.
TEST(Workbench, AnExportMadeBesideTheFiguresFailsInItsTurn) {
    tt::scratch dir;
    const std::string path = dir.file("swipe.txt", tt::labelled_lines(tt::swipe(40, 9, -4)));
    const tt::tool_run run =
        tt::run_replay({"--stats", "--log", "/dev/null", "--zephyr-level", "2", "--export",
                        dir.path("no/frames.csv"), "--stats-json", dir.path("s.json"), path});
    EXPECT_EQ(run.status, 1);
    const std::string message =
        "quillon-replay: " + dir.path("no/frames.csv") + ": cannot open the export";
    const size_t at = run.err.find(message);
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_LT(run.err.find("against the finger one common latency later"), at) << run.err;
    EXPECT_EQ(run.err.find('\n', at), run.err.size() - 1) << run.err;
    EXPECT_FALSE(tt::file_exists(dir.path("s.json")));

    // A figures file that cannot be written comes after the export, which stays.
    const tt::tool_run late =
        tt::run_replay({"--log", "/dev/null", "--zephyr-level", "2", "--export",
                        dir.path("frames.csv"), "--stats-json", dir.path("no/s.json"), path});
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.err.find("no/s.json"), std::string::npos) << late.err;
    EXPECT_EQ(tt::read_file(dir.path("frames.csv")).rfind("run,stroke,frame,", 0), 0u);
}

// The density behind the figures' thresholds: the recording's resolution,
// else --density, else the device record's with one warning.
TEST(Workbench, DensityOfTheFiguresAndItsWarning) {
    tt::scratch dir;
    const std::string path = dir.file("swipe.txt", tt::labelled_lines(tt::swipe(40, 9, -4)));
    const auto basis = [&](const std::vector<std::string>& more, const std::string& recording) {
        std::vector<std::string> args = {"--log", "/dev/null", "--stats-json", dir.path("f.json")};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(recording);
        const tt::tool_run run = tt::run_replay(args);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string json = tt::read_file(dir.path("f.json"));
        const size_t at = json.find("\"basis\":");
        return std::make_pair(run.err, at == std::string::npos
                                           ? std::string()
                                           : json.substr(at, json.find('}', at) - at));
    };
    const auto [warned, assumed] = basis({}, path);
    const std::string warning =
        "quillon-replay: warning: the recording gives no resolution: the "
        "figures take the device record's 146 px/cm (set it with --density)\n";
    EXPECT_EQ(warned, warning);
    EXPECT_NE(assumed.find("\"density_px_per_cm\":146,\"density_source\":\"device record\""),
              std::string::npos)
        << assumed;
    const auto [quiet, option] = basis({"--density", "100"}, path);
    EXPECT_EQ(quiet, "");
    EXPECT_NE(option.find("\"density_px_per_cm\":100,\"density_source\":\"option\""),
              std::string::npos)
        << option;
    const auto [recorded_err, recorded] =
        basis({"--density", "100"}, std::string(QUILLON_TOOL_TEST_DATA) + "/touchscreen-swipe.yml");
    EXPECT_EQ(recorded_err.find("no resolution"), std::string::npos) << recorded_err;
    EXPECT_NE(recorded.find("\"density_px_per_cm\":140,\"density_source\":\"recording\""),
              std::string::npos)
        << recorded;
}

}  // namespace
