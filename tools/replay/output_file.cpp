/*
 * Writes output files so that an older file stays intact until the new one is complete, and
 * recognises when an output is also an input. For a regular or new file, open creates a hidden
 * temporary file in the target's folder, the caller writes to its stream, and commit renames it
 * over the target. discard removes whatever was not committed and also runs from the destructor,
 * so every early exit cleans up.
 */
#include "output_file.h"

#include "interrupts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace replay {

// stat follows links, so a symbolic link has the identity of the file it leads to.
bool identity_of_path(const std::string& path, file_identity& identity) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    identity = {info.st_dev, info.st_ino, path};
    return true;
}

bool identity_of_descriptor(int descriptor, const std::string& name, file_identity& identity) {
    struct stat info;
    if (fstat(descriptor, &info) != 0) {
        return false;
    }
    identity = {info.st_dev, info.st_ino, name};
    return true;
}

bool check_not_an_input(const std::string& path, const std::vector<file_identity>& inputs,
                        std::string& error) {
    file_identity output;
    if (!identity_of_path(path, output)) {
        return true;  // not there yet: no input
    }
    for (const file_identity& input : inputs) {
        if (input.device == output.device && input.inode == output.inode) {
            error = path + ": is also the input " + input.name + "; not overwriting it";
            return false;
        }
    }
    return true;
}

output_file::~output_file() { discard(); }

bool output_file::open(const std::string& path, const char* what, std::string& error) {
    path_ = path;
    what_ = what;
    target_ = path;
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    // A device or a pipe is written directly, since a rename would put a plain file in its place.
    // temporary_ stays empty, which makes commit skip the rename.
    if (exists && !S_ISREG(info.st_mode)) {
        stream_ = std::fopen(path.c_str(), "w");
        if (stream_ == nullptr) {
            error = path + ": cannot open " + what_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // Through a link, the file it leads to is replaced, not the link.
    if (exists) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) {
            target_ = resolved;
        }
    }
    const size_t slash = target_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // The same folder keeps both names on one file system, which rename requires: "out/a.html"
    // gives "out/.a.html.XXXXXX". mkstemp fills in the X's in place, so `pattern` then holds the
    // real name.
    std::string pattern = folder + "." + name + ".XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        error = path + ": cannot open " + what_ + ": " + std::strerror(errno);
        return false;
    }
    temporary_ = pattern;
    remembered_ = remember_temporary(temporary_.c_str());
    // The mode a new file would get, or the mode of the file replaced.
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        // umask can only be read by setting it, hence the second call to restore it. A mask of 022
        // gives mode 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(descriptor, mode) != 0) {
        // The file stays owner-only; that is no reason to stop.
    }
    stream_ = fdopen(descriptor, "w");
    if (stream_ == nullptr) {
        error = path + ": cannot open " + what_ + ": " + std::strerror(errno);
        // Without a stream nothing else owns the descriptor, and discard closes only streams.
        close(descriptor);
        discard();
        return false;
    }
    return true;
}

bool output_file::commit(std::string& error) {
    if (stream_ == nullptr) {
        return true;
    }
    // Cleared so that a stale error is not reported. If an earlier write failed and the flush
    // succeeds, errno stays 0 and the message says "write error".
    errno = 0;
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int saved = errno;
    const bool closed = std::fclose(stream_) == 0;
    if (written && !closed) {
        saved = errno;
    }
    stream_ = nullptr;
    if (!written || !closed) {
        error = path_ + ": cannot write " + what_ + ": " +
                (saved != 0 ? std::strerror(saved) : "write error");
        discard();
        return false;
    }
    if (!temporary_.empty()) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            error = path_ + ": cannot write " + what_ + ": " + std::strerror(errno);
            discard();
            return false;
        }
        // Emptying the name keeps a later discard from deleting anything.
        temporary_.clear();
        forget_temporary(remembered_);
        remembered_ = -1;
    }
    return true;
}

void output_file::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        // Removed before it is forgotten, so an interrupt in between still finds the file on
        // record.
        unlink(temporary_.c_str());
        temporary_.clear();
        forget_temporary(remembered_);
        remembered_ = -1;
    }
}

}  // namespace replay
