// A tool run interrupted by a signal, for the tests that the tools leave
// nothing behind: the tool runs in a process group of its own (so that
// every process it started can be looked for after it ended) in a given
// folder, with standard output and error in files there and TMPDIR set to
// a folder of its own.
#ifndef QUILLON_TEST_INTERRUPTED_RUN_H
#define QUILLON_TEST_INTERRUPTED_RUN_H

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/folder_names.h"

namespace interrupted {

// How many interrupted runs a test makes: QUILLON_INTERRUPT_RUNS, or
// `fallback`.
inline int runs(int fallback) {
    const char* text = std::getenv("QUILLON_INTERRUPT_RUNS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

using folder_names::names_in;

struct outcome {
    bool signalled;   // ended by `signal_number`, rather than finishing first
    int status;       // exit status, or 128 + the signal
    bool group_left;  // a process of its group was still there 5 s later
};

// Runs `argv` (the program first) in `folder`, sends `signal_number` after
// `delay_ms` to the tool alone or, with `whole_group`, to its process group
// as a terminal's Ctrl-C does, and waits for it and for its group to empty.
inline outcome interrupt(const std::vector<std::string>& argv, const std::string& folder,
                         const std::string& tmpdir, int signal_number, int delay_ms,
                         bool whole_group) {
    // Processes of the group left without their parent come to this one,
    // which reaps them: a zombie would still count as a process.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::vector<char*> args;
    std::vector<std::string> words = argv;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const std::string out = folder + "/stdout";
        const std::string err = folder + "/stderr";
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        setenv("TMPDIR", tmpdir.c_str(), 1);
        // The test's own dispositions are not the tool's.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        execvp(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid);
    const timespec pause{delay_ms / 1000, (delay_ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
    kill(whole_group ? -pid : pid, signal_number);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    outcome result{};
    result.signalled = WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal_number;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.group_left = false;
    for (int waited = 0;; waited += 10) {
        while (waitpid(-pid, nullptr, WNOHANG) > 0) {
        }
        if (kill(-pid, 0) != 0) {
            break;
        }
        if (waited >= 5000) {
            result.group_left = true;
            kill(-pid, SIGKILL);
            break;
        }
        const timespec tick{0, 10000000L};
        nanosleep(&tick, nullptr);
    }
    return result;
}

}  // namespace interrupted

#endif
