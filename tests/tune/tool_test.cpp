// quillon-tune run as a child process: on a synthetic resting finger whose
// smoothest records are known it finds one; its errors and exit statuses.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "tune/pool.h"
#include "tune/record.h"
#include "tune/synthetic_recording.h"

namespace {

struct tool_run {
    int status;
    std::string out;
    std::string err;
};

// Standard output goes to `out_path` when given (/dev/full: every write
// fails), else to a file read back.
tool_run run_tune(const std::vector<std::string>& args, const char* out_path = nullptr) {
    tune_test::scratch io;
    std::vector<std::string> words;
    std::istringstream emulator(QUILLON_TUNE_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
    words.push_back(QUILLON_TUNE);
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
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            out_path != nullptr ? "" : tune_test::read_file(out), tune_test::read_file(err)};
}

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
    const std::string swing = dir.file(
        "swing.txt",
        tune_test::stroke_recording(tune_test::resting_swing(500, 800, 6, 60, 6), 25));
    const std::string drag = dir.file(
        "drag.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 40, 6, 3), 8));
    const std::string best_path = dir.path("best.params");
    const tool_run run = run_tune({"--weights", "jitter=1", "--budget", "0", "--max-runs", "200",
                                   "--jobs", "4", "--seed", "3", "--levels", "0,2",
                                   "--output", best_path, swing, "--holdout", drag});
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
}

// The search's progress line only when asked (the tests' standard error is
// no terminal): rewritten in place, its last state kept with a line feed.
TEST(Tool, ShowsItsProgressWhenAsked) {
    tune_test::scratch dir;
    const std::string drag = dir.file(
        "drag.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 40, 6, 3), 8));
    const std::vector<std::string> search = {"--budget", "0", "--max-runs", "6", "--jobs", "2",
                                             drag};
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
    const std::string drag = dir.file(
        "drag.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 40, 6, 3), 8));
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
    const size_t said = page.find("Nothing to draw. No record tried has a jitter figure: " + reason);
    ASSERT_NE(said, std::string::npos);
    EXPECT_LT(said, page.find("<div id=\"tradeoff\""));
}

TEST(Tool, RefusesWhatItCannotUse) {
    tune_test::scratch dir;
    const std::string good = dir.file(
        "good.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 10, 5, 0), 8));
    const std::string bad = dir.file("bad.txt", "[ 1.000000] 0003 0035 0000zz01\n");
    const std::string short_params = dir.file("short.params", "1 146 10 20\n");
    const std::string off_params =
        dir.file("off.params", "0 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n");
    const std::string kept = dir.file("kept.params", "earlier\n");
    struct refusal {
        std::vector<std::string> args;
        int status;
        std::string message;  // the start of standard error
    };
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
        {{"--output", dir.path("x"), "--report", dir.path("x"), good}, 1,
         "quillon-tune: " + dir.path("x") + ": is also the output of --output"},
        {{"--report", "/dev/stdout", good}, 1,
         "quillon-tune: /dev/stdout: is also standard output; not writing both\n"},
    };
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

}  // namespace

namespace {

// The rules of the option reader both tools share: a single-valued option
// once, an unknown one named with a pointer to --help, --help and
// --version that cannot be written a failure.
TEST(Tool, CommandLineRules) {
    tune_test::scratch dir;
    const std::string good = dir.file(
        "good.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 10, 5, 0), 8));
    const std::string params =
        dir.file("a.params", "1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n");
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
    };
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
    const std::string drag = dir.file(
        "drag.txt", tune_test::stroke_recording(tune_test::drag(300, 300, 2000, 6, 3), 8));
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
    EXPECT_EQ(tune_test::read_file(err), "quillon-tune: cannot hand the run over in " + full +
                                             ": No space left on device\n");
}
