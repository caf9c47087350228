#include "replay_core/child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/temporary_file.h"

namespace replay {

bool start_child_run(const std::function<int(std::FILE* data)>& body, std::FILE* messages,
                     child_run_process& child, std::string& error) {
    std::FILE* data = open_temporary_file(error);
    if (data == nullptr) {
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::fclose(data);
        error = std::string("cannot start a run: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        if (messages != nullptr) {
            dup2(fileno(messages), STDERR_FILENO);
        }
        const int status = body(data);
        std::fflush(nullptr);
        _exit(status);
    }
    child.pid = pid;
    child.data = data;
    return true;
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
    end = child_run_end_of(wait_status);
    return true;
}

}  // namespace replay
