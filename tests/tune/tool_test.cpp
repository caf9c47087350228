// quillon-tune run as a child process: on a synthetic resting finger whose
// smoothest records are known it finds one; its errors and exit statuses.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "panel/synthetic_strokes.h"
#include "tune/pool.h"
#include "tune/record.h"
#include "tune/recording_bound.h"
#include "tune/synthetic_recording.h"
#include "tune/truth_choice.h"

namespace {

bool pin_to_processor_0() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

struct tool_run {
    int status;
    std::string out;
    std::string err;
};

// Standard output goes to `out_path` when given (/dev/full: every write
// fails), else to a file read back; standard input comes from `in_path`
// when given. Unless the arguments name an objective, the recordings' own
// (--objective recording): most cases here are about the search and the
// command line, not about what the search ranks by.
// With `one_processor`, the tool and all its runs share processor 0 (with
// whatever else is pinned there).
tool_run run_tune(const std::vector<std::string>& args, const char* out_path = nullptr,
                  bool one_processor = false, const char* in_path = nullptr) {
    tune_test::scratch io;
    std::vector<std::string> words;
    std::istringstream emulator(QUILLON_TUNE_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
    words.push_back(QUILLON_TUNE);
    bool names_objective = false;
    for (const std::string& a : args) {
        names_objective = names_objective || a == "--objective" || a.rfind("--objective=", 0) == 0;
    }
    if (!names_objective) {
        words.insert(words.end(), {"--objective", "recording"});
    }
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string out = out_path != nullptr ? out_path : io.path("out");
    const std::string err = io.path("err");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | (out_path ? 0 : O_TRUNC), 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
        if (in_path != nullptr) {
            const int i = open(in_path, O_RDONLY);
            if (i < 0 || dup2(i, 0) < 0) _exit(126);
        }
        if (one_processor && !pin_to_processor_0()) _exit(125);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            out_path != nullptr ? "" : tune_test::read_file(out), tune_test::read_file(err)};
}

// Under an emulator every run is some ten times slower: the searches of
// the longer cases measure fewer records there.
const bool emulated =
    std::string(QUILLON_TUNE_EMULATOR).find_first_not_of(' ') != std::string::npos;

tune::device_record read_record(const std::string& path) {
    std::istringstream in(tune_test::read_file(path));
    tune::device_record r;
    for (int32_t& field : r.field) {
        in >> field;
    }
    EXPECT_TRUE(static_cast<bool>(in)) << path;
    std::string rest;
    EXPECT_FALSE(in >> rest) << "more than 17 numbers in " << path;
    return r;
}

// A finger at rest that swings 6 px in x every 25 ms frame: each raw step
// reverses the last, so in rate mode row 0's estimate is 6 x (w3 - w2 + w1 -
// w0) / 100 px along the step. Rounded, that is a step of 0 where w1 + w3
// exceeds w0 + w2 by at most 8; otherwise the output swings too, or stays
// where the direction correction holds it. The smoothest records keep the
// output still: jitter output/raw 0, which the default record (a swing of
// 1 px) does not reach. The swing is slow (class 0) and its intervals are
// too long for the turn correction and its steps too long for the jitter
// correction.
TEST(Tool, FindsTheSmoothestRowOnARestingFinger) {
    tune_test::scratch dir;
    const auto [swing, drag] = tune_test::write_swing_and_drag(dir, 60, 40);
    const std::string best_path = dir.path("best.params");
    const tool_run run = run_tune({"--weights", "jitter=1", "--budget", "0", "--max-runs", "200",
                                   "--jobs", "4", "--seed", "3", "--levels", "0,2", "--output",
                                   best_path, swing, "--holdout", drag});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const tune::device_record best = read_record(best_path);
    EXPECT_TRUE(tune::fully_accepted(best));
    EXPECT_LE(best.weight(0, 1) + best.weight(0, 3) - best.weight(0, 0) - best.weight(0, 2), 8)
        << tune::params_text(best);

    tune::run_pool pool({swing}, 2);
    std::vector<std::optional<tune::candidate_figures>> measured;
    std::string error;
    ASSERT_TRUE(pool.measure_all({tune::default_record(), best}, 0, 146, measured, 0, error))
        << error;
    ASSERT_TRUE(measured[0] && measured[1]);
    ASSERT_TRUE(measured[0]->jitter.ratio_defined);
    EXPECT_GT(measured[0]->jitter.ratio, 0.1);
    EXPECT_EQ(measured[1]->jitter.ratio, 0.0);

    EXPECT_NE(run.out.find(tune::params_text(best) + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(tune::para_line(best) + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("held out, unseen by the search (drag.txt)"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n2        20 ms"), std::string::npos) << "level 2 row\n" << run.out;

    // The resting finger has no steady movement: its lag is not measured,
    // and the held-out curve says "-" there rather than a lag of 0.00.
    const size_t curve = run.out.find("held-out curve");
    ASSERT_NE(curve, std::string::npos) << run.out;
    std::istringstream rows(run.out.substr(run.out.find('\n', run.out.find('\n', curve) + 1) + 1));
    std::string records, searched_jitter, searched_lag;
    ASSERT_TRUE(rows >> records >> searched_jitter >> searched_lag) << run.out;
    EXPECT_EQ(searched_lag, "-") << run.out;
    // So does the trade-off front.
    const std::string front_head = "jitter  |lag| ms  record\n";
    const size_t front = run.out.find(front_head);
    ASSERT_NE(front, std::string::npos) << run.out;
    std::istringstream front_rows(run.out.substr(front + front_head.size()));
    std::string front_jitter, front_lag;
    ASSERT_TRUE(front_rows >> front_jitter >> front_lag) << run.out;
    EXPECT_EQ(front_lag, "-") << run.out;
}

// The search's progress line only when asked (the tests' standard error is
// no terminal): rewritten in place, its last state kept with a line feed.
TEST(Tool, ShowsItsProgressWhenAsked) {
    tune_test::scratch dir;
    const std::string drag =
        dir.file("drag.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 40, 6, 3), 8));
    const std::vector<std::string> search = {"--budget", "0", "--max-runs", "6",
                                             "--jobs",   "2", drag};
    std::vector<std::string> asked = {"--progress"};
    asked.insert(asked.end(), search.begin(), search.end());
    const tool_run shown = run_tune(asked);
    ASSERT_EQ(shown.status, 0) << shown.err;
    ASSERT_FALSE(shown.err.empty());
    EXPECT_EQ(shown.err.front(), '\r');
    EXPECT_EQ(shown.err.back(), '\n');
    const std::string last = shown.err.substr(shown.err.rfind('\r') + 1);
    EXPECT_EQ(last.rfind("quillon-tune: 6 records measured, best jitter ", 0), 0u) << last;
    EXPECT_NE(last.find(" ms\n"), std::string::npos) << last;

    std::vector<std::string> refused = {"--no-progress"};
    refused.insert(refused.end(), search.begin(), search.end());
    const tool_run quiet = run_tune(refused);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// A drag alone has no still stretch: the jitter is not measured, which the
// summary says instead of meeting the target, with the reason, and the
// report says above its empty plot.
TEST(Tool, SaysSoWhenTheJitterCouldNotBeMeasured) {
    tune_test::scratch dir;
    const std::string drag =
        dir.file("drag.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 40, 6, 3), 8));
    const std::string page_path = dir.path("report.html");
    const tool_run run = run_tune({"--budget", "0", "--max-runs", "30", "--jobs", "2",
                                   "--no-progress", "--report", page_path, drag});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string reason = "no still stretch of at least 100 ms";
    const size_t row = run.out.find("\njitter within the target ");
    ASSERT_NE(row, std::string::npos) << run.out;
    const size_t row_end = run.out.find('\n', row + 1);
    const std::string verdicts = run.out.substr(row, row_end - row);
    EXPECT_NE(verdicts.find("  not measured  "), std::string::npos) << verdicts;
    EXPECT_EQ(verdicts.substr(verdicts.size() - 14), "  not measured") << verdicts;
    const std::string why = "jitter not measured: " + reason;
    EXPECT_EQ(run.out.compare(row_end + 1, why.size(), why), 0) << run.out;
    EXPECT_EQ(run.out.find(" yes"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("no record tried keeps the jitter"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("none: no record tried has a jitter figure\n"), std::string::npos)
        << run.out;

    const std::string page = tune_test::read_file(page_path);
    const size_t said =
        page.find("Nothing to draw. No record tried has a jitter figure: " + reason);
    ASSERT_NE(said, std::string::npos);
    EXPECT_LT(said, page.find("<div id=\"tradeoff\""));
}

TEST(Tool, RefusesWhatItCannotUse) {
    tune_test::scratch dir;
    const std::string good =
        dir.file("good.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 10, 5, 0), 8));
    const std::string bad = dir.file("bad.txt", "[ 1.000000] 0003 0035 0000zz01\n");
    const std::string short_params = dir.file("short.params", "1 146 10 20\n");
    const std::string off_params =
        dir.file("off.params", "0 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n");
    const std::string kept = dir.file("kept.params", "earlier\n");
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct refusal {
        std::vector<std::string> args;
        int status;
        std::string message;  // the start of standard error
    };
    // clang-format off
    const refusal cases[] = {
        {{}, 2, "quillon-tune: no RECORDING given\nusage: quillon-tune"},
        {{"--frobnicate", good}, 2, "quillon-tune: unknown option '--frobnicate'"},
        {{"--weights", "error=1", good}, 2,
         "quillon-tune: --weights error= needs the prediction on in the search"},
        {{"--weights", "speed=1", good}, 2, "quillon-tune: --weights: 'speed=1'"},
        {{"--level", "4", good}, 2, "quillon-tune: --level needs a prediction level from 0 to 3"},
        {{"--max-runs", "0", good}, 2, "quillon-tune: --max-runs needs a count from 1"},
        {{"-"}, 2, "quillon-tune: recordings are read more than once"},
        {{dir.path("missing.txt")}, 1,
         "quillon-tune: " + dir.path("missing.txt") + ": cannot open: "},
        {{"--max-runs", "5", "--output", kept, good, bad}, 1,
         "quillon-tune: " + bad + ":1: "},
        {{"--params", short_params, good}, 1, "quillon-tune: " + short_params},
        {{"--params", off_params, good}, 1, "quillon-tune: the starting record has enable 0"},
        {{"--report", good, good}, 1, "quillon-tune: " + good + ": is also the input"},
        // Read again for every record: a pipe or a device is refused before
        // any run (a named pipe is not opened, which would wait for a writer).
        {{"--max-runs", "2", fifo}, 1, "quillon-tune: " + fifo + ": not a regular file: "},
        {{"--max-runs", "2", good, "--holdout", "/dev/null"}, 1,
         "quillon-tune: /dev/null: not a regular file: "},
        // A budget so short that the start is never measured is an error,
        // not a crash.
        {{"--budget", "1e-6", good}, 1,
         "quillon-tune: the time ran out before the starting record was measured\n"},
        {{"--objective", "truth", "--budget", "1e-6", good}, 1,
         "quillon-tune: the time ran out before the starting record was measured\n"},
        // The two objectives' options do not mix.
        {{"--objective", "best", good}, 2, "quillon-tune: --objective needs truth or recording"},
        {{"--objective", "truth", "--jitter-target", "0.5", good}, 2,
         "quillon-tune: --jitter-target belongs to --objective recording, not truth"},
        {{"--objective", "recording", "--allow-overshoot", good}, 2,
         "quillon-tune: --rest-target, --allow-overshoot, --latency and --truth belong to the "
         "truth objective"},
        {{"--objective", "truth", "--latency", "0", good}, 2,
         "quillon-tune: --latency needs a number of ms above 0"},
        {{"--objective", "truth", "--truth", "a.csv", "b.csv", "--", good}, 2,
         "quillon-tune: --truth needs one truth CSV per recording: 2 for 1 recordings"},
        {{"--output", dir.path("x"), "--report", dir.path("x"), good}, 1,
         "quillon-tune: " + dir.path("x") + ": is also the output of --output"},
        {{"--report", "/dev/stdout", good}, 1,
         "quillon-tune: /dev/stdout: is also standard output; not writing both\n"},
    };
    // clang-format on
    for (const refusal& c : cases) {
        const tool_run run = run_tune(c.args);
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
        EXPECT_EQ(run.err.compare(0, c.message.size(), c.message), 0) << what << "\n" << run.err;
        EXPECT_EQ(run.out, "") << what;
    }
    EXPECT_EQ(tune_test::read_file(kept), "earlier\n");

    const tool_run help = run_tune({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.compare(0, 20, "usage: quillon-tune "), 0) << help.out;
    const tool_run version = run_tune({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.compare(0, 13, "quillon-tune "), 0) << version.out;
}

// The search measures a fixed number of records: all of a processor's
// time with four runs at a time, and one at a time on a processor shared
// with a busy loop, give the same records and the same best. A time budget
// is only a cap, and the summary says when it cut the search short.
TEST(Tool, SameSearchWhateverTheMachinesSpeed) {
    tune_test::scratch dir;
    const auto [swing, drag] = tune_test::write_swing_and_drag(dir, 60, 40);
    // Both objectives: the truth objective's suites are simulated from the
    // panels fitted to the recordings, with seeds of their own.
    for (const auto& [objective, records] :
         {std::pair<std::string, std::string>{"recording", "400"},
          {"truth", emulated ? "10" : "30"}}) {
        const std::string fast_params = dir.path("fast-" + objective + ".params");
        const std::string slow_params = dir.path("slow-" + objective + ".params");
        const tool_run fast = run_tune({"--objective", objective, "--max-runs", records, "--jobs",
                                        "4", "--seed", "7", "--output", fast_params, swing, drag});
        std::fflush(nullptr);
        const pid_t busy = fork();
        if (busy == 0) {
            if (!pin_to_processor_0()) _exit(1);
            for (volatile unsigned long spin = 0;; spin = spin + 1) {
            }
        }
        ASSERT_GT(busy, 0);
        const tool_run slow = run_tune({"--objective", objective, "--max-runs", records, "--jobs",
                                        "1", "--seed", "7", "--output", slow_params, swing, drag},
                                       nullptr, true);
        kill(busy, SIGKILL);
        waitpid(busy, nullptr, 0);
        ASSERT_EQ(fast.status, 0) << fast.err;
        ASSERT_EQ(slow.status, 0) << slow.err;
        EXPECT_EQ(tune_test::read_file(fast_params), tune_test::read_file(slow_params));
        // Everything but the time taken and the runs at a time.
        const auto without_search_line = [](std::string out) {
            const size_t at = out.find("\nsearch: ");
            return at == std::string::npos ? out : out.erase(at, out.find('\n', at + 1) - at);
        };
        const std::string measured = "search: " + records + " records measured in ";
        EXPECT_NE(fast.out.find(measured), std::string::npos) << fast.out;
        EXPECT_NE(slow.out.find(measured), std::string::npos) << slow.out;
        EXPECT_EQ(without_search_line(fast.out), without_search_line(slow.out)) << objective;
    }

    const tool_run capped = run_tune(
        {"--budget", "0.05", "--max-runs", "1000000", "--jobs", "1", "--seed", "7", swing, drag});
    ASSERT_EQ(capped.status, 0) << capped.err;
    EXPECT_NE(capped.out.find("): the time budget cut the search short; how far a search gets "
                              "within a time depends on the machine and its load\n"),
              std::string::npos)
        << capped.out;
}

// The numbers of the summary's row that starts with `label`.
std::vector<double> row_numbers(const std::string& out, const std::string& label) {
    std::vector<double> numbers;
    const size_t at = out.find("\n" + label);
    if (at == std::string::npos) return numbers;
    std::istringstream row(out.substr(at + 1 + label.size(), out.find('\n', at + 1) - at));
    for (double v; row >> v;) numbers.push_back(v);
    return numbers;
}

// A panel of 3 px of white noise at rest, in 8 ms frames, 2000 px a side.
panel::panel_model noisy_panel() {
    panel::panel_model noisy;
    noisy.interval_median_ms = 8;
    noisy.still_x.sigma = noisy.still_y.sigma = 3;
    noisy.still_x.ar1 = noisy.still_y.ar1 = 0;
    noisy.x_max = noisy.y_max = 2000;
    return noisy;
}

// A panel whose resting finger jitters by 3 px: the truth objective fits
// it, searches on one seed's strokes and chooses on another's. The record
// chosen comes nearer the resting finger than the default on the strokes
// it did not see, with no more added lag and its overshoots within the
// held-out slack there, and
// is the params file written; each level's error at the latency is given,
// with the level to set. With --truth, the recording is scored as it is.
TEST(Tool, OnTheTruthChoosesARecordThatCalmsARestingFingerItDidNotSee) {
    tune_test::scratch dir;
    const panel::panel_model noisy = noisy_panel();
    const std::vector<panel::simulated_stroke> strokes = panel::simulate_strokes(noisy, 5, {});
    const std::string recording =
        dir.file("noisy.txt", panel::getevent_recording(strokes, "a noisy panel"));
    const std::string truth = dir.file("noisy.csv", panel::truth_csv(strokes));
    const std::string params = dir.path("chosen.params");
    const tool_run run = run_tune({"--objective", "truth", "--max-runs", emulated ? "60" : "150",
                                   "--jobs", "4", "--output", params, recording});
    ASSERT_EQ(run.status, 0) << run.err;
    // start and chosen on the searched strokes, then on the held-out ones
    const std::vector<double> rest = row_numbers(run.out, "at rest, RMS distance (mm)");
    const std::vector<double> lag = row_numbers(run.out, "moving, added lag (ms)");
    const std::vector<double> lift = row_numbers(run.out, "overshoot at lift-off, mean (mm)");
    const std::vector<double> stop = row_numbers(run.out, "overshoot at a stop, mean (mm)");
    ASSERT_EQ(rest.size(), 4u) << run.out;
    ASSERT_EQ(lag.size(), 4u) << run.out;
    ASSERT_EQ(lift.size(), 4u) << run.out;
    ASSERT_EQ(stop.size(), 4u) << run.out;
    EXPECT_LT(rest[3], rest[2]) << run.out;
    EXPECT_LE(lag[3], lag[2]) << run.out;
    // Held out, the overshoots may exceed the start's by the choice's slack
    // (the figures are printed to 0.001 mm).
    const double most = 1 + tune::held_overshoot_slack;
    EXPECT_LE(lift[3], most * lift[2] + 0.0005) << run.out;
    EXPECT_LE(stop[3], most * stop[2] + 0.0005) << run.out;
    const size_t chosen = run.out.find("\nrecord chosen: ");
    ASSERT_NE(chosen, std::string::npos) << run.out;
    const std::string written = tune_test::read_file(params);
    EXPECT_EQ(run.out.compare(chosen + 16, written.size() - 1, written, 0, written.size() - 1), 0)
        << written << run.out;
    EXPECT_NE(run.out.find("\nlevel to set with the chosen record at 20 ms: "), std::string::npos)
        << run.out;

    const tool_run given =
        run_tune({"--objective", "truth", "--max-runs", "20", "--truth", truth, "--", recording});
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_NE(given.out.find("\nsearched: " + std::to_string(strokes.size()) +
                             " strokes (the recordings, with their true path)"),
              std::string::npos)
        << given.out;
}

// With a held-out recording on truth, the recording's own figures of the
// record chosen (the held-out table's "best") keep within the start's
// there: no more jitter, at most 0.5 ms more |lag|; the summary gives the
// bound with the start's figures.
TEST(Tool, OnTheTruthTheHeldOutRecordingBoundsTheChoice) {
    tune_test::scratch dir;
    const panel::panel_model noisy = noisy_panel();
    const std::string searched =
        dir.file("searched.txt",
                 panel::getevent_recording(panel::simulate_strokes(noisy, 5, {}), "a panel"));
    const std::string held = dir.file(
        "held.txt", panel::getevent_recording(panel::simulate_strokes(noisy, 6, {}), "a panel"));
    const tool_run run = run_tune({"--objective", "truth", "--max-runs", emulated ? "40" : "100",
                                   "--jobs", "4", "--levels", "0", searched, "--holdout", held});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t unseen = run.out.find("\nheld out, unseen by the search (held.txt):");
    ASSERT_NE(unseen, std::string::npos) << run.out;
    const std::vector<double> jitter = row_numbers(run.out.substr(unseen), "jitter, output / raw");
    const std::vector<double> lag =
        row_numbers(run.out.substr(unseen), "lag, best-aligning shift (ms)");
    ASSERT_EQ(jitter.size(), 2u) << run.out;
    ASSERT_EQ(lag.size(), 2u) << run.out;
    // The figures are printed to 0.001 and 0.01.
    EXPECT_LE(jitter[1], jitter[0] + 0.0005) << run.out;
    EXPECT_LE(std::fabs(lag[1]), std::fabs(lag[0]) + tune::held_recording_lag_slack_ms + 0.005)
        << run.out;
    char bound[64];
    std::snprintf(bound, sizeof bound, "\n  jitter no worse than the start's %.3f\n", jitter[0]);
    EXPECT_NE(run.out.find("held to the held-out recordings' own figures too"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(bound), std::string::npos) << run.out;
}

// Three shared recordings searched, a fourth held out: every new best is
// measured on the held-out one, the record kept is the one best there (not
// the search's own best, which did worse there), and with --patience 1 the
// search stops at the first new best that did worse held out.
TEST(Tool, ChoosesTheRecordBestOnTheHeldOutRecording) {
    const std::string t = QUILLON_TRACES;
    const std::vector<std::string> searched = {
        t + "/evemu-devices/ELAN CANDO Windows7.1-finger-drag-up-down.events",
        t + "/evemu-devices/EP0430M09.1-finger-drag-up-down.events",
        t + "/tslib/Atmel maXTouch Touchscreen.ts-verify-1.events"};
    const std::string held =
        t + "/evemu-devices/Atmel maXTouch Touchscreen.1-finger-drag-up-down.events";
    for (const std::string& f : searched) {
        if (access(f.c_str(), R_OK) != 0) {
            GTEST_SKIP() << "needs the shared recording " << f << " (QUILLON_SHARED_DATA)";
        }
    }
    tune_test::scratch dir;
    const std::string best_path = dir.path("best.params");
    const std::string page_path = dir.path("report.html");
    std::vector<std::string> args = {"--max-runs", "2000",    "--patience", "1",
                                     "--jobs",     "4",       "--levels",   "0",
                                     "--output",   best_path, "--report",   page_path};
    args.insert(args.end(), searched.begin(), searched.end());
    args.insert(args.end(), {"--holdout", held});
    const tool_run run = run_tune(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("): the last 1 new bests did worse on the held-out recordings\n"),
              std::string::npos)
        << run.out;

    // The curve's rows: records, searched jitter and |lag|, held-out jitter
    // and |lag|, and "chosen" on one.
    struct row {
        double held_jitter;
        double held_lag;
        bool chosen;
    };
    std::vector<row> rows;
    const size_t table = run.out.find("records  searched jitter  |lag| ms  held-out jitter");
    ASSERT_NE(table, std::string::npos) << run.out;
    std::istringstream lines(run.out.substr(run.out.find('\n', table) + 1));
    for (std::string line; std::getline(lines, line) && !line.empty() && std::isdigit(line[0]);) {
        std::istringstream cells(line);
        long records;
        double jitter, lag;
        row r{};
        std::string chosen;
        cells >> records >> jitter >> lag >> r.held_jitter >> r.held_lag >> chosen;
        r.chosen = chosen == "chosen";
        rows.push_back(r);
    }
    ASSERT_GE(rows.size(), 2u);
    // It stopped at the first new best after the chosen, which did worse
    // held out (the jitter target is out of reach: less jitter is better).
    ASSERT_TRUE(rows[rows.size() - 2].chosen) << run.out;
    for (const row& r : rows) EXPECT_GE(r.held_jitter, rows[rows.size() - 2].held_jitter);
    EXPECT_GT(rows.back().held_jitter, rows[rows.size() - 2].held_jitter);
    EXPECT_NE(run.out.find("the search's own best, "), std::string::npos) << run.out;
    // The record written is the chosen one, whose held-out figures the
    // held-out table gives for "best".
    const std::string written = tune_test::read_file(best_path);
    EXPECT_NE(run.out.find("best record (params file):\n" + written), std::string::npos);
    char jitter_text[16];
    std::snprintf(jitter_text, sizeof jitter_text, "%.3f\n", rows[rows.size() - 2].held_jitter);
    const size_t unseen = run.out.find("held out, unseen by the search");
    ASSERT_NE(unseen, std::string::npos);
    const size_t jitter_row = run.out.find("jitter, output / raw", unseen);
    const std::string jitter_line =
        run.out.substr(jitter_row, run.out.find('\n', jitter_row) + 1 - jitter_row);
    EXPECT_EQ(jitter_line.substr(jitter_line.size() - std::strlen(jitter_text)), jitter_text)
        << jitter_line;
    // The report gives the same curve.
    const std::string curve = run.out.substr(table, run.out.find("\n\n", table) - table);
    EXPECT_NE(tune_test::read_file(page_path).find("<h2>Held out</h2>"), std::string::npos);
    EXPECT_NE(tune_test::read_file(page_path).find(curve.substr(0, curve.find("the search's"))),
              std::string::npos);
}

// A budget past the clock's range is no limit: the search ends at its
// limit of records.
TEST(Tool, TakesAHugeBudgetAsNoLimit) {
    tune_test::scratch dir;
    const std::string good =
        dir.file("good.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 10, 5, 0), 8));
    const tool_run run = run_tune({"--budget", "1e10", "--max-runs", "3", "--jobs", "2", good});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("search: 3 records measured in "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the limit of records was reached"), std::string::npos) << run.out;
}

// The search's time, the one part of two runs' outputs that may differ.
std::string without_time(std::string text) {
    const std::string mark = " measured in ";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const size_t from = at + mark.size();
        size_t to = from;
        while (to < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[to])) || text[to] == '.')) {
            ++to;
        }
        text.replace(from, to - from, "T");
    }
    return text;
}

// "-" as an output is standard output, the summary then going to standard
// error; as --params, standard input. The same search as with files gives
// the same bytes; a search that fails or a refused command line writes
// nothing to standard output.
TEST(Tool, TakesDashAsAStandardStream) {
    tune_test::scratch dir;
    const std::string good =
        dir.file("good.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 10, 5, 0), 8));
    const std::string start =
        dir.file("start.params", "1 146 0 20 40 40 10 10 20 60 0 10 20 70 10 30 40\n");
    const std::string off =
        dir.file("off.params", "0 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n");
    const std::string params = dir.path("best.params");
    const std::string page = dir.path("page.html");
    const std::vector<std::string> search = {"--max-runs", "6", "--jobs", "2", good};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), search.begin(), search.end());
        return args;
    };
    const tool_run files =
        run_tune(with({"--params", start, "--output", params, "--report", page}));
    ASSERT_EQ(files.status, 0) << files.err;
    const std::string summary = without_time(files.out);
    const std::string best = tune_test::read_file(params);
    const std::string report = without_time(tune_test::read_file(page));
    ASSERT_EQ(best.size(), best.find('\n') + 1) << best;

    struct stream_case {
        const char* name;
        std::vector<std::string> args;
        const char* in;  // standard input's file, or none
        int status;
        std::string out;        // all of standard output, the time left out
        std::string err_start;  // the start of standard error, the time left out
    };
    // clang-format off
    const stream_case cases[] = {
        {"params to stdout", with({"--params", start, "--output", "-"}), nullptr, 0, best,
         summary},
        {"page to stdout", with({"--params", start, "--report", "-"}), nullptr, 0, report,
         summary},
        {"params from stdin", with({"--params", "-", "--output", "-"}), start.c_str(), 0, best,
         summary},
        {"stdin params refused", with({"--params", "-"}), off.c_str(), 1, "",
         "quillon-tune: the starting record has enable 0"},
        {"stdin params unreadable", with({"--params", "-"}), good.c_str(), 1, "",
         "quillon-tune: <stdin>:1: "},
        {"two outputs on stdout", with({"--output", "-", "--report", "-"}), nullptr, 2, "",
         "quillon-tune: --output and --report both name standard output ('-'): one output may "
         "take it\nusage: quillon-tune "},
        {"held-out recording on stdin", with({"--holdout", "-", "--"}), nullptr, 2, "",
         "quillon-tune: recordings are read more than once"},
        {"failed search", {"--budget", "1e-6", "--output", "-", good}, nullptr, 1, "",
         "quillon-tune: the time ran out before the starting record was measured\n"},
    };
    // clang-format on
    for (const stream_case& c : cases) {
        SCOPED_TRACE(c.name);
        const tool_run run = run_tune(c.args, nullptr, false, c.in);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(without_time(run.out), c.out);
        EXPECT_EQ(without_time(run.err).compare(0, c.err_start.size(), c.err_start), 0) << run.err;
    }
    // No file named "-" is made or read.
    EXPECT_NE(access("-", F_OK), 0);

    const tool_run full = run_tune(with({"--output", "-"}), "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("quillon-tune: standard output: cannot write the params file: No "
                            "space left on device\n"),
              std::string::npos)
        << full.err;
}

// A getevent log of a touch panel and a keyboard whose KEY_SPACE is pressed
// in the middle of a drag: only the panel reaches the library, as in
// quillon-replay, so the search measures what it measures on the drag alone
// (the key would otherwise end the gesture half-way). --device names the
// panel the same way.
TEST(Tool, TunesTheTouchDeviceOfALogOfSeveral) {
    tune_test::scratch dir;
    const std::string drag_text =
        tune_test::stroke_recording(tune_test::drag(300, 300, 60, 6, 3), 8);
    std::string both =
        "add device 1: /dev/input/event1\n  name:     \"gpio-keys\"\n"
        "add device 2: /dev/input/event2\n  name:     \"touch panel\"\n";
    std::istringstream lines(drag_text);
    size_t n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
        if (n == 60) {
            const std::string stamp = line.substr(0, line.find(']') + 1);
            for (const char* value : {"00000001", "00000000"}) {
                both += "/dev/input/event1: " + stamp + " 0001 0039 " + value + "\n";
                both += "/dev/input/event1: " + stamp + " 0000 0000 00000000\n";
            }
        }
        both += "/dev/input/event2: " + line + "\n";
    }
    const std::string alone = dir.file("alone.txt", drag_text);
    const std::string logged = dir.file("both.txt", both);
    // The figures of the start and of the records tried, without the line
    // naming the recordings and the counts of events.
    const auto figures = [](const std::string& out) {
        std::string kept;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("recordings:", 0) != 0 && line.rfind("search:", 0) != 0 &&
                line.rfind("  events ", 0) != 0) {
                kept += line + "\n";
            }
        }
        return kept;
    };
    const std::vector<std::string> search = {"--budget", "0", "--max-runs", "8",
                                             "--jobs",   "2", "--levels",   "0"};
    std::vector<std::string> args = search;
    args.push_back(alone);
    const tool_run expected = run_tune(args);
    ASSERT_EQ(expected.status, 0) << expected.err;
    for (const std::vector<std::string>& pick :
         {std::vector<std::string>{}, std::vector<std::string>{"--device", "touch panel"}}) {
        args = search;
        args.insert(args.end(), pick.begin(), pick.end());
        args.push_back(logged);
        const tool_run run = run_tune(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(figures(run.out), figures(expected.out));
    }
    args = search;
    args.insert(args.end(), {"--device", "/dev/input/event9", logged});
    const tool_run unknown = run_tune(args);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err.rfind("quillon-tune: " + logged +
                                    ": no device /dev/input/event9 in the recording; it holds:",
                                0),
              0u)
        << unknown.err;
}

}  // namespace

namespace {

// The rules of the option reader both tools share: a single-valued option
// once, an unknown one named with a pointer to --help, --help and
// --version that cannot be written a failure.
TEST(Tool, CommandLineRules) {
    tune_test::scratch dir;
    const std::string good =
        dir.file("good.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 10, 5, 0), 8));
    const std::string params =
        dir.file("a.params", "1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n");
    // clang-format off
    const struct {
        const char* option;
        const char* first;
        const char* second;
    } twice[] = {
        {"--output", "a", "b"},        {"--report", "a.html", "b.html"},
        {"--params", params.c_str(), params.c_str()},
        {"--budget", "1", "0"},        {"--max-runs", "3", "4"},
        {"--jitter-target", "0.5", "0.6"}, {"--weights", "lag=1", "jitter=1"},
        {"--level", "1", "1"},         {"--levels", "0,1", "2"},
        {"--seed", "1", "2"},          {"--jobs", "1", "2"},
        {"--objective", "recording", "truth"},
    };
    // clang-format on
    for (const auto& c : twice) {
        SCOPED_TRACE(c.option);
        const tool_run run = run_tune({c.option, c.first, "--max-runs", "2", "--budget", "0",
                                       std::string(c.option) + "=" + c.second, good});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("quillon-tune: " + std::string(c.option) +
                                    " given twice\nusage: quillon-tune ",
                                0),
                  0u)
            << run.err;
    }
    // Nothing was searched, so nothing written.
    EXPECT_NE(access(dir.path("a").c_str(), F_OK), 0);

    for (const char* unknown : {"--frobnicate", "--out", "--search-density=1", "-x", "-hx"}) {
        SCOPED_TRACE(unknown);
        const tool_run run = run_tune({unknown, good});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "quillon-tune: unknown option '" + std::string(unknown) +
                               "'\nTry 'quillon-tune --help' for more information.\n");
    }

    for (const char* answer : {"--help", "--version"}) {
        SCOPED_TRACE(answer);
        const tool_run full = run_tune({answer}, "/dev/full");
        EXPECT_EQ(full.status, 2);
        EXPECT_EQ(full.err,
                  "quillon-tune: cannot write to standard output: No space left on device\n");
    }
}

}  // namespace

// With TMPDIR full, a run cannot hand its run over, and the message that
// says so must still reach the tool. TMPDIR is a tiny file system mounted in
// a mount namespace of the tool's own (root only; skipped elsewhere).
TEST(Tool, SaysWhyARunFailedWhenTmpdirIsFull) {
    tune_test::scratch dir;
    const std::string drag =
        dir.file("drag.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 2000, 6, 3), 8));
    const std::string full = dir.path("full");
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    const std::string err = dir.path("err");
    std::vector<std::string> words;
    std::istringstream emulator(QUILLON_TUNE_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
    words.insert(words.end(), {QUILLON_TUNE, "--budget", "5", "--max-runs", "3", drag});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", full.c_str(), "tmpfs", 0, "size=16k") != 0) {
            _exit(77);
        }
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int o = open("/dev/null", O_WRONLY);
        if (e < 0 || o < 0 || dup2(e, 2) < 0 || dup2(o, 1) < 0) _exit(126);
        setenv("TMPDIR", full.c_str(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "cannot mount a file system here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(tune_test::read_file(err),
              "quillon-tune: cannot hand the run over in " + full + ": No space left on device\n");
}
