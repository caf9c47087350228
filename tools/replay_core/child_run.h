// Work in a child process of its own, whose result comes back through an
// unlinked temporary file: the library's state and its start-up are once
// per process, so every run of it beside another needs a process.
#ifndef QUILLON_REPLAY_CORE_CHILD_RUN_H
#define QUILLON_REPLAY_CORE_CHILD_RUN_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace replay {

struct child_run_process {
    pid_t pid = -1;
    std::FILE* data = nullptr;  // the hand-over file; the parent closes it
};

// Forks a child that runs `body(data)`, with its standard error going to
// `messages` when that is given, and exits with the status `body` returns
// once every stream is flushed. False with a message when no hand-over
// file or no process could be had.
bool start_child_run(const std::function<int(std::FILE* data)>& body, std::FILE* messages,
                     child_run_process& child, std::string& error);

// How a child ended: the signal that ended it, or 0 and its exit status.
struct child_run_end {
    int signal = 0;
    int status = 0;
};
child_run_end child_run_end_of(int wait_status);

// Waits for the child, through interruptions; false with a message when it
// cannot be waited for.
bool wait_child_run(pid_t pid, child_run_end& end, std::string& error);

}  // namespace replay

#endif
