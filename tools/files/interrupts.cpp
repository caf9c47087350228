#include "files/interrupts.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace replay {
namespace {

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A slot is free (0), being filled (1) or holds a path to remove (2).
struct temporary_slot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
constexpr int temporary_slots = 32;
temporary_slot temporaries[temporary_slots];

// The children not yet waited for; 0 is a free slot. The pools start at
// most a few runs per processor at once.
constexpr int child_slots = 1024;
std::atomic<pid_t> children[child_slots];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "the signal handler reads the tables");

void on_interrupt(int signal_number) {
    const int saved = errno;
    for (std::atomic<pid_t>& slot : children) {
        const pid_t pid = slot.load();
        if (pid > 0) {
            kill(pid, SIGKILL);
        }
    }
    for (std::atomic<pid_t>& slot : children) {
        const pid_t pid = slot.load();
        if (pid > 0) {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    for (temporary_slot& slot : temporaries) {
        if (slot.state.load() == 2) {
            unlink(slot.path);
        }
    }
    // Ends by the signal itself: the default action, now unblocked.
    signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    raise(signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    errno = saved;
    _exit(128 + signal_number);
}

void block_interrupts(sigset_t& previous) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int s : handled_signals) {
        sigaddset(&blocked, s);
    }
    sigprocmask(SIG_BLOCK, &blocked, &previous);
}

}  // namespace

void install_interrupt_handlers(bool closed_pipe) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int s : handled_signals) {
        sigaddset(&action.sa_mask, s);
    }
    for (const int s : handled_signals) {
        if (s == SIGPIPE && !closed_pipe) {
            signal(SIGPIPE, SIG_IGN);
            continue;
        }
        struct sigaction old;
        // A signal ignored when the tool started (nohup, a background job
        // of a shell without job control) stays ignored.
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(s, &action, nullptr);
    }
}

int remember_temporary(const char* path) {
    const size_t length = std::strlen(path);
    if (length >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < temporary_slots; ++i) {
        int expected = 0;
        if (temporaries[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(temporaries[i].path, path, length + 1);
            temporaries[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void forget_temporary(int slot) {
    if (slot >= 0 && slot < temporary_slots) {
        temporaries[slot].state.store(0);
    }
}

pid_t fork_run() {
    sigset_t previous;
    block_interrupts(previous);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        for (temporary_slot& slot : temporaries) {
            slot.state.store(0);
        }
        for (std::atomic<pid_t>& slot : children) {
            slot.store(0);
        }
        // Killed with the parent; a parent gone before this took effect is
        // seen here.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(128 + SIGKILL);
        }
    } else if (pid > 0) {
        for (std::atomic<pid_t>& slot : children) {
            pid_t expected = 0;
            if (slot.compare_exchange_strong(expected, pid)) {
                break;
            }
        }
    }
    const int saved = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = saved;
    return pid;
}

void run_reaped(pid_t child) {
    if (child <= 0) {
        return;
    }
    for (std::atomic<pid_t>& slot : children) {
        pid_t expected = child;
        if (slot.compare_exchange_strong(expected, 0)) {
            return;
        }
    }
}

}  // namespace replay
