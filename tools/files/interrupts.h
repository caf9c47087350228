// What the tools do when they are interrupted (SIGINT, SIGTERM, SIGHUP):
// every run started in a child process is killed and waited for, every
// temporary file that has a name is removed, and the tool then ends by the
// signal itself (the shell shows 128 + the signal). A child run dies with
// its parent however the parent ends, SIGKILL included.
//
// The tables the handler reads are fixed arrays of atomics: registering and
// forgetting take no lock and allocate nothing, and the handler only makes
// calls that are safe in a signal handler.
#ifndef QUILLON_FILES_INTERRUPTS_H
#define QUILLON_FILES_INTERRUPTS_H

#include <sys/types.h>

namespace replay {

// Installs the handlers; once, at the start of main. With `closed_pipe`,
// SIGPIPE is handled the same way (for a tool that does not check every
// write of its standard output); without it SIGPIPE is ignored, and a
// closed pipe is a write error the tool reports.
void install_interrupt_handlers(bool closed_pipe);

// A named temporary file to remove when the tool is interrupted; the slot
// to forget it by, -1 when the table is full (the file then stays behind
// on an interrupt, nothing else changes).
int remember_temporary(const char* path);
void forget_temporary(int slot);

// fork() for a child run. In the parent the child is remembered until
// run_reaped(); in the child the tables are empty (it owns nothing of its
// parent's), the child is set to be killed when its parent dies, and it
// ends at once when the parent is already gone.
pid_t fork_run();
// The child has been waited for.
void run_reaped(pid_t child);

}  // namespace replay

#endif
