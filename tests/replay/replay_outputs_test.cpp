// The files the tool writes: never one of its inputs, and replaced only by
// a run that succeeds.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "replay/run_tool.h"
#include "support/folder_names.h"

namespace {

using folder_names::names_in;

// Each case must fail before any output is opened for writing, so the test checks the exit status,
// empty standard output, the unchanged inputs and the number of names in the folder.
TEST(ReplayOutputs, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    tt::scratch dir;
    const std::string recording = tt::labelled_lines(tt::swipe(12, 9, -4));
    const std::string params = "1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n";
    const std::string rec = dir.file("r.txt", recording);
    const std::string par = dir.file("p.params", params);
    // The symbolic link and the hard link give the recording two more names, so comparing path
    // strings would miss both; only the identity of the file behind the name shows the clash.
    ASSERT_EQ(symlink(rec.c_str(), dir.path("link.txt").c_str()), 0);
    ASSERT_EQ(link(rec.c_str(), dir.path("hard.txt").c_str()), 0);
    const struct {
        std::vector<std::string> args;
        std::string output;  // as named on the command line
    } cases[] = {
        {{"--log", rec, rec}, rec},
        {{"--report", rec, rec}, rec},
        {{"--stats", "--report", rec, rec}, rec},
        {{"--log", dir.path("link.txt"), rec}, dir.path("link.txt")},
        {{"--log", dir.path("hard.txt"), rec}, dir.path("hard.txt")},
        {{"--params", par, "--log", par, rec}, par},
        {{"--compare", par, par, "--report", par, rec}, par},
        // Standard input read from the file, named through /dev/stdin.
        {{"--log", "/dev/stdin"}, "/dev/stdin"},
    };
    for (const auto& c : cases) {
        // Every case has at least two arguments, so args[1] exists; a case with fewer would read
        // past the end here.
        SCOPED_TRACE(c.args[1] + " " + c.output);
        const tt::tool_run run = tt::run_replay(c.args, recording);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // A find from the end limited to position 0 matches only at the start. The message must
        // name the output as it was typed, link.txt for instance and not r.txt; the text after
        // "input " is left open.
        EXPECT_EQ(run.err.rfind("quillon-replay: " + c.output + ": is also the input ", 0), 0u)
            << run.err;
        // Opening the output for writing would have emptied the recording, also through either
        // link, since all three names lead to the same data.
        EXPECT_EQ(tt::read_file(rec), recording);
        EXPECT_EQ(tt::read_file(par), params);
    }
    // The four names are r.txt, p.params, link.txt and hard.txt; a fifth would be a file the
    // refused run left behind.
    EXPECT_EQ(names_in(dir.path("")).size(), 4u);
}

TEST(ReplayOutputs, OutputsThatAreOneFileAreRefusedBeforeAnythingIsWritten) {
    tt::scratch dir;
    const std::string recording = tt::labelled_lines(tt::swipe(12, 9, -4));
    const std::string rec = dir.file("r.txt", recording);
    const std::string old_file = dir.file("old.txt", "old\n");
    // The link dangles, as new.txt is never created, so there is no existing file to compare. With
    // "here" leading back to the scratch folder, to-new and here/new.txt both resolve to new.txt
    // in that folder, and the clash shows only once the links are followed.
    ASSERT_EQ(symlink("new.txt", dir.path("to-new").c_str()), 0);
    ASSERT_EQ(symlink(dir.path("").c_str(), dir.path("here").c_str()), 0);
    const struct {
        std::vector<std::string> args;
        std::string message;  // after "quillon-replay: "
    } cases[] = {
        {{"--log", "/dev/stdout", rec}, "/dev/stdout: is also standard output"},
        {{"--log", "/dev/stderr", rec}, "/dev/stderr: is also standard error"},
        {{"--stats", "--report", "/dev/stdout", rec}, "/dev/stdout: is also standard output"},
        {{"--log", old_file, "--report", old_file, rec},
         old_file + ": is also the output of --log " + old_file},
        {{"--export", dir.path("x"), "--stats-json", dir.path("x"), rec},
         dir.path("x") + ": is also the output of --export " + dir.path("x")},
        {{"--log", dir.path("to-new"), "--report", dir.path("here/new.txt"), rec},
         dir.path("here/new.txt") + ": is also the output of --log " + dir.path("to-new")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const tt::tool_run run = tt::run_replay(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The whole of standard error is compared, so the refusal is the only thing printed. For
        // two options on one file it starts with the later option's path and then names the
        // earlier option.
        EXPECT_EQ(run.err, "quillon-replay: " + c.message + "; not writing both\n");
        EXPECT_EQ(tt::read_file(old_file), "old\n");
        // r.txt, old.txt, to-new and here: neither x nor new.txt may have been created by a
        // refused run.
        EXPECT_EQ(names_in(dir.path("")).size(), 4u);
    }
    // /dev/null takes any number of outputs.
    const tt::tool_run nulls = tt::run_replay(
        {"--log", "/dev/null", "--report", "/dev/null", "--export", "/dev/null", rec});
    EXPECT_EQ(nulls.status, 0) << nulls.err;
    // Three outputs sharing /dev/null must not disturb the recording on standard output, which
    // still equals a replay done inside the test process.
    EXPECT_EQ(nulls.out, tt::replay_in_process(recording, false).out);
}

TEST(ReplayOutputs, OnlyASuccessfulRunReplacesAnOutput) {
    tt::scratch dir;
    const std::string good = dir.file("good.txt", tt::labelled_lines(tt::swipe(12, 9, -4)));
    // The line "x" follows a complete swipe, so the run fails only at the end of a recording that
    // is otherwise good.
    const std::string bad = dir.file("bad.txt", tt::labelled_lines(tt::swipe(12, 9, -4)) + "x\n");
    const std::string log = dir.file("log.txt", "old log\n");
    const std::string report = dir.file("r.html", "old page\n");

    // The first command line fails with one output named and the second with two; in both, the old
    // contents must survive.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--trace", "--log", log, bad},
          std::vector<std::string>{"--trace", "--log", log, "--report", report, bad}}) {
        const tt::tool_run failed = tt::run_replay(args);
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(tt::read_file(log), "old log\n");
        EXPECT_EQ(tt::read_file(report), "old page\n");
        EXPECT_EQ(names_in(dir.path("")).size(), 4u) << "a temporary file was left behind";
    }

    // Through a link, the file it leads to is replaced and the link stays.
    ASSERT_EQ(symlink(log.c_str(), dir.path("log-link").c_str()), 0);
    const tt::tool_run ok =
        tt::run_replay({"--trace", "--log", dir.path("log-link"), "--report", report, good});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // The log is read by its real name, which proves that the text went to the link's target.
    EXPECT_NE(tt::read_file(log).find("D/Quillon: "), std::string::npos);
    EXPECT_EQ(tt::read_file(report).rfind("<!DOCTYPE html>", 0), 0u);
    char target[256] = {};
    // readlink fails on a regular file, so this also catches a link that was replaced by the new
    // log. It adds no terminator; the zeroed array and the byte held back supply it.
    EXPECT_GT(readlink(dir.path("log-link").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), log);
    // The four files from before plus log-link.
    EXPECT_EQ(names_in(dir.path("")).size(), 5u);
}

}  // namespace

namespace {

// A file with other hard links, or in a folder the tool cannot write to, is
// written in place: its links stay, and a failed run still leaves it as it
// was.
TEST(ReplayOutputs, AFileWithHardLinksOrInAFolderNotWritableIsWrittenInPlace) {
    // Renaming a new file over log.txt would leave other-name with the old text, so reading
    // through other-name tells writing in place from replacing.
    tt::scratch dir;
    const std::string good = dir.file("good.txt", tt::labelled_lines(tt::swipe(12, 9, -4)));
    const std::string bad = dir.file("bad.txt", tt::labelled_lines(tt::swipe(12, 9, -4)) + "x\n");
    const std::string log = dir.file("log.txt", "old log\n");
    ASSERT_EQ(link(log.c_str(), dir.path("other-name").c_str()), 0);
    EXPECT_EQ(tt::run_replay({"--trace", "--log", log, bad}).status, 1);
    EXPECT_EQ(tt::read_file(dir.path("other-name")), "old log\n");
    const tt::tool_run ok = tt::run_replay({"--trace", "--log", log, good});
    ASSERT_EQ(ok.status, 0) << ok.err;
    // Writing in place because of a hard link gives no note, unlike the folder case further down.
    EXPECT_EQ(ok.err, "");
    EXPECT_NE(tt::read_file(dir.path("other-name")).find("D/Quillon: "), std::string::npos);
    EXPECT_EQ(tt::read_file(dir.path("other-name")), tt::read_file(log));

    // A folder the tool may not write to, with a file in it that it may:
    // as root, the tool runs as another user (root writes any folder).
    const std::string shut = dir.path("shut");
    // The folder starts out writable so that the report can be created in it; it is closed only
    // afterwards.
    ASSERT_EQ(mkdir(shut.c_str(), 0755), 0);
    const std::string report = shut + "/r.html";
    {
        std::FILE* f = std::fopen(report.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("old page\n", f);
        std::fclose(f);
    }
    // The mode is set explicitly because the umask may have removed write bits when the file was
    // created, and the other user needs them.
    ASSERT_EQ(chmod(report.c_str(), 0666), 0);
    // No write bit is left even for the owner, which is enough to stop an ordinary user; root
    // ignores it, hence the change of user below.
    ASSERT_EQ(chmod(shut.c_str(), 0555), 0);
    // The other user must be able to pass through the scratch folder to reach the recordings and
    // the report.
    ASSERT_EQ(chmod(dir.path("").c_str(), 0755), 0);
    // 77: the other user cannot reach the tool (a build in a folder only
    // its owner may enter), so the case cannot be run here.
    const auto as_other_user = [] {
        // For a user other than root the first test is false and setuid is not called. A failed
        // setuid ends with 125, not 77, so it shows up as a wrong status and not as a skip.
        if (geteuid() == 0 && setuid(65534) != 0) {
            _exit(125);
        }
        // access checks the real user id, which setuid called as root has changed too, so the
        // answer holds for the other user.
        if (access(QUILLON_REPLAY, X_OK) != 0) {
            _exit(77);
        }
    };
    const std::string note = "quillon-replay: note: " + report +
                             ": its folder cannot be written to (Permission denied); the report "
                             "file is written in place when the run succeeds\n";
    const tt::tool_run failed =
        tt::run_replay_prepared({"--log", "/dev/null", "--report", report, bad}, "", as_other_user);
    if (failed.status == 77) {
        // GTEST_SKIP returns from the test, so the folder has to be made writable again before it.
        chmod(shut.c_str(), 0755);
        GTEST_SKIP() << "the tool cannot be run as another user from its build folder, so a "
                        "folder the tool cannot write to cannot be made here";
    }
    EXPECT_EQ(failed.status, 1) << failed.err;
    // The note comes first and the error for the bad line may follow, so only the start is
    // compared; the successful run below must print the note and nothing else.
    EXPECT_EQ(failed.err.rfind(note, 0), 0u) << failed.err;
    EXPECT_EQ(tt::read_file(report), "old page\n");
    const tt::tool_run written = tt::run_replay_prepared(
        {"--log", "/dev/null", "--density", "146", "--report", report, good}, "", as_other_user);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.err, note);
    EXPECT_EQ(tt::read_file(report).rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(names_in(shut), std::vector<std::string>{"r.html"});
    // The order matters: an ordinary user can remove the report only once the folder is writable,
    // and rmdir needs it empty.
    chmod(shut.c_str(), 0755);
    unlink(report.c_str());
    rmdir(shut.c_str());
}

TEST(ReplayOutputs, AWriteErrorOrAClosedPipeEndsTheRunWithStatus1) {
    tt::scratch dir;
    const std::string recording = tt::labelled_lines(tt::swipe(400, 9, -4));
    using tt::sink;
    // Statistics, and the trace when no --log is given, go to standard error, so those cases fail
    // there although standard output works. They carry no message, because the stream that would
    // hold it is the broken one.
    const struct {
        std::vector<std::string> args;
        sink out;
        sink err;
        const char* message;  // on standard error, when it can be read
    } cases[] = {
        {{}, sink::full, sink::file, "cannot write the output: No space left on device"},
        {{}, sink::closed_pipe, sink::file, "cannot write the output: Broken pipe"},
        {{"--stats"}, sink::full, sink::file, "cannot write the output"},
        {{"--stats"}, sink::closed_pipe, sink::file, "cannot write the output: Broken pipe"},
        {{"--stats"}, sink::file, sink::full, nullptr},
        {{"--stats"}, sink::file, sink::closed_pipe, nullptr},
        {{"--trace"}, sink::file, sink::full, nullptr},
        {{"--trace", "--log", "/dev/full"},
         sink::file,
         sink::file,
         "/dev/full: cannot write the log file: No space left on device"},
        {{"--report", "/dev/full"}, sink::file, sink::file, "/dev/full: cannot write the report"},
    };
    for (const auto& c : cases) {
        // The first two cases have no arguments, so args[0] is read only after the check for an
        // empty list.
        SCOPED_TRACE(::testing::Message()
                     << (c.args.empty() ? "" : c.args[0]) << " out " << static_cast<int>(c.out)
                     << " err " << static_cast<int>(c.err));
        const tt::tool_run run = tt::run_replay_into(c.args, recording, c.out, c.err);
        // A closed pipe must end in an ordinary exit with 1. The "Broken pipe" text can be printed
        // only if SIGPIPE does not kill the tool first.
        EXPECT_EQ(run.status, 1) << run.err;
        if (c.message != nullptr) {
            // The message is searched for anywhere in the text, since other output on standard
            // error may come before it.
            EXPECT_NE(run.err.find(std::string("quillon-replay: ") + c.message), std::string::npos)
                << run.err;
        }
    }
}

}  // namespace
