// Work in a child process of its own, whose result comes back through an
// unlinked temporary file: the library's state and its start-up are once
// per process, so every run of it beside another needs a process.
//
// Every child is started through files/interrupts.h: it dies with its
// parent, and an interrupt of the parent kills and waits for it until it
// has been waited for here.
#ifndef QUILLON_REPLAY_CORE_CHILD_RUN_H
#define QUILLON_REPLAY_CORE_CHILD_RUN_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace replay {

// One hand-over file for runs replayed one after the other: each run
// writes after the last, so that any number of them keeps one file open.
// A run replayed beside others has a file of its own.
struct shared_hand_over {
    std::FILE* file = nullptr;  // opened by the first run that uses it

    shared_hand_over() = default;
    shared_hand_over(const shared_hand_over&) = delete;
    shared_hand_over& operator=(const shared_hand_over&) = delete;
    ~shared_hand_over();
};

struct child_run_process {
    pid_t pid = -1;
    std::FILE* data = nullptr;  // the hand-over file; the parent closes it when `owned`
    long long at = 0;           // where the child's hand-over begins in `data`
    bool owned = true;          // false: `data` is the shared hand-over file
};

// Forks a child that runs `body(data)`, with its standard error going to
// `messages` when that is given, and exits with the status `body` returns
// once every stream is flushed. With `shared`, the child writes at the end
// of that file instead of a file of its own. False with a message when no
// hand-over file or no process could be had.
bool start_child_run(const std::function<int(std::FILE* data)>& body, std::FILE* messages,
                     child_run_process& child, std::string& error,
                     shared_hand_over* shared = nullptr);

// A file for what a child writes to standard error: in memory, so that the
// cause of a failure is known even when TMPDIR, where runs are handed
// over, is full; a temporary file where memory files cannot be made. Null
// with a message when neither can be had.
std::FILE* open_messages_file(std::string& error);

// How a child ended: the signal that ended it, or 0 and its exit status.
struct child_run_end {
    int signal = 0;
    int status = 0;
};
child_run_end child_run_end_of(int wait_status);

// Waits for the child, through interruptions; false with a message when it
// cannot be waited for.
bool wait_child_run(pid_t pid, child_run_end& end, std::string& error);

// Waits for whichever child ends first, through interruptions; its id in
// `pid`. False with a message when none can be waited for.
bool wait_any_child_run(pid_t& pid, child_run_end& end, std::string& error);

// Kills the child and waits for it: a run no longer needed.
void stop_child_run(pid_t pid);

}  // namespace replay

#endif
