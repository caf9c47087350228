/*
 * Runs a function in a forked child and gives the parent a file from which to read what the child
 * wrote. start_child_run picks the file and the offset before forking, so both processes know
 * where the hand-over begins. The parent then waits for the child by pid, or for whichever ends
 * first, and gets a signal or an exit status. A child that has been waited for is reported through
 * run_reaped, on the stop path too.
 */
#include "replay_core/child_run.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/interrupts.h"
#include "files/temporary_file.h"
#include "files/whole_lines.h"

namespace replay {

shared_hand_over::~shared_hand_over() {
    if (file != nullptr) {
        std::fclose(file);
    }
}

namespace {

// The hand-over file of a run: its own, or the end of the shared one.
bool hand_over_file(shared_hand_over* shared, child_run_process& child, std::string& error) {
    child.at = 0;
    child.owned = shared == nullptr;
    if (shared == nullptr) {
        child.data = open_temporary_file(error);
        return child.data != nullptr;
    }
    if (shared->file == nullptr) {
        shared->file = open_temporary_file(error);
        if (shared->file == nullptr) {
            return false;
        }
    }
    child.data = shared->file;
    // The flush and the seek come before the fork: the child inherits the file offset and so
    // writes after the earlier runs. If 500 bytes are there already, `at` becomes 500.
    if (std::fflush(child.data) != 0 || fseeko(child.data, 0, SEEK_END) != 0 ||
        (child.at = ftello(child.data)) < 0) {
        error = std::string("cannot hand a run over: ") + std::strerror(errno);
        child.data = nullptr;
        return false;
    }
    return true;
}

}  // namespace

bool start_child_run(const std::function<int(std::FILE* data)>& body, std::FILE* messages,
                     child_run_process& child, std::string& error, shared_hand_over* shared) {
    child_run_process started;
    if (!hand_over_file(shared, started, error)) {
        return false;
    }
    // Nothing of the parent's is written twice.
    flush_standard_streams();
    std::fflush(nullptr);
    const pid_t pid = fork_run();
    if (pid < 0) {
        if (started.owned) {
            std::fclose(started.data);
        }
        error = std::string("cannot start a run: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        if (messages != nullptr) {
            dup2(fileno(messages), STDERR_FILENO);
        }
        const int status = body(started.data);
        flush_standard_streams();
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the parent, and it
        // flushes nothing, hence the flushes before it.
        _exit(status);
    }
    started.pid = pid;
    // `child` is set only once the fork has succeeded, so a failed start leaves the caller's value
    // as it was.
    child = started;
    return true;
}

std::FILE* open_messages_file(std::string& error) {
    const int descriptor = memfd_create("quillon-messages", MFD_CLOEXEC);
    if (descriptor >= 0) {
        if (std::FILE* file = fdopen(descriptor, "w+")) {
            return file;
        }
        // fdopen takes over the descriptor only when it succeeds.
        close(descriptor);
    }
    return open_temporary_file(error);
}

child_run_end child_run_end_of(int wait_status) {
    child_run_end end;
    if (WIFSIGNALED(wait_status)) {
        end.signal = WTERMSIG(wait_status);
    } else if (WIFEXITED(wait_status)) {
        end.status = WEXITSTATUS(wait_status);
    }
    return end;
}

bool wait_child_run(pid_t pid, child_run_end& end, std::string& error) {
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            error = std::string("cannot wait for a run: ") + std::strerror(errno);
            return false;
        }
    }
    run_reaped(pid);
    end = child_run_end_of(wait_status);
    return true;
}

bool wait_any_child_run(pid_t& pid, child_run_end& end, std::string& error) {
    int wait_status = 0;
    while ((pid = waitpid(-1, &wait_status, 0)) < 0) {
        if (errno != EINTR) {
            error = std::string("cannot wait for a run: ") + std::strerror(errno);
            return false;
        }
    }
    run_reaped(pid);
    end = child_run_end_of(wait_status);
    return true;
}

void stop_child_run(pid_t pid) {
    // A pid of -1, the default in child_run_process, would make kill signal every process it may,
    // and 0 the whole process group.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGKILL);
    int ignored = 0;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    run_reaped(pid);
}

}  // namespace replay
