/*
 * Keeps a regular output file as it was until commit(), and checks beforehand that outputs do not
 * meet inputs, each other or the standard streams. Existing files are compared by device and
 * inode, so different spellings and links are seen through. open() chooses between a direct stream
 * for what is not a regular file, a temporary beside the target that commit() renames over it, and
 * a temporary whose text commit() copies into the target. discard(), which the destructor also
 * runs, drops what was not committed.
 */
#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "files/interrupts.h"
#include "files/temporary_file.h"

namespace replay {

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

namespace {

// Where a path leads: the file there, or the place a new file would take.
struct output_place {
    // Decides which fields count: device and inode when true, `resolved` when false.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;  // for a new file; empty when its folder is unknown
};

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "out.txt" gives ".", "a/b/out.txt" gives "a/b"; "/out.txt" needs its own case, since the
    // part before its slash is empty.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

output_place place_of(const std::string& path) {
    output_place place;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        place.exists = true;
        place.device = info.st_dev;
        place.inode = info.st_ino;
        return place;
    }
    // A link to a file not there yet leads to the place it names.
    std::string target = path;
    // Follows one link a turn; readlink fails on a missing name or on what is no link, and that
    // ends the walk. The limit stops links that lead round in a ring.
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0) {
            break;
        }
        // readlink writes no terminator, which is why it was offered one byte less than the
        // buffer.
        link[length] = '\0';
        // A relative link counts from the folder it lies in: "a/l" holding "b/f" leads to "a/b/f".
        target = link[0] == '/' ? std::string(link) : folder_of(target) + "/" + link;
    }
    char folder[PATH_MAX];
    // realpath needs its whole path to exist, so only the folder is resolved and the new file's
    // name is put back after it.
    if (realpath(folder_of(target).c_str(), folder) != nullptr) {
        const size_t slash = target.find_last_of('/');
        place.resolved = std::string(folder) + "/" +
                         (slash == std::string::npos ? target : target.substr(slash + 1));
    }
    return place;
}

bool same_place(const output_place& a, const output_place& b) {
    if (a.exists || b.exists) {
        return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
    }
    // Two places with unknown folders are both empty here and must not pass for the same one.
    return !a.resolved.empty() && a.resolved == b.resolved;
}

}  // namespace

bool check_outputs_apart(const std::vector<named_output>& outputs, std::string& error) {
    struct stat null_info;
    const bool have_null = stat("/dev/null", &null_info) == 0;
    std::vector<output_place> places;
    for (const named_output& output : outputs) {
        places.push_back(place_of(output.path));
    }
    std::vector<std::pair<output_place, std::string>> streams;
    for (const auto& stream : {std::make_pair(STDOUT_FILENO, "standard output"),
                               std::make_pair(STDERR_FILENO, "standard error")}) {
        struct stat info;
        // A standard stream that is closed fails here and is not compared.
        if (fstat(stream.first, &info) == 0) {
            output_place place;
            place.exists = true;
            place.device = info.st_dev;
            place.inode = info.st_ino;
            streams.emplace_back(place, stream.second);
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        const output_place& place = places[i];
        // /dev/null keeps nothing, so several outputs and the standard streams may share it.
        if (place.exists && have_null && place.device == null_info.st_dev &&
            place.inode == null_info.st_ino) {
            continue;
        }
        // Comparing with earlier outputs only meets each pair once.
        for (size_t j = 0; j < i; ++j) {
            if (same_place(place, places[j])) {
                error = outputs[i].path + ": is also the output of " + outputs[j].option + " " +
                        outputs[j].path + "; not writing both";
                return false;
            }
        }
        for (const auto& stream : streams) {
            if (same_place(place, stream.first)) {
                error = outputs[i].path + ": is also " + stream.second + "; not writing both";
                return false;
            }
        }
    }
    return true;
}

output_file::~output_file() {
    discard();
}

bool output_file::open(const std::string& path, const char* what, std::string& error) {
    path_ = path;
    what_ = what;
    target_ = path;
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    // A device or pipe cannot be replaced by a rename. It is written directly, so text may reach
    // it before commit() and discard() cannot take it back.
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
    // A rename would leave the file's other names the old file.
    if (exists && info.st_nlink > 1) {
        return open_in_place(error);
    }
    // It has to lie in the target's folder, as rename does not cross file systems: "out/a.txt" is
    // written as "out/.a.txt." plus six characters from mkstemp.
    std::string pattern = folder + "." + name + ".XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        const int cause = errno;
        // A folder that takes no new file still allows an existing writable file to be changed in
        // place; a missing file has no such way out.
        if (exists && (cause == EACCES || cause == EPERM || cause == EROFS) &&
            access(target_.c_str(), W_OK) == 0) {
            std::fprintf(stderr,
                         "%s: note: %s: its folder cannot be written to (%s); %s is written in "
                         "place when the run succeeds\n",
                         program_invocation_short_name, path.c_str(), std::strerror(cause),
                         what_.c_str());
            return open_in_place(error);
        }
        error = path + ": cannot open " + what_ + ": " + std::strerror(cause);
        return false;
    }
    temporary_ = pattern;
    // Lets an interrupt remove the file. A full table gives -1, which forget_temporary() ignores.
    remembered_ = remember_temporary(temporary_.c_str());
    // The mode a new file would get, or the mode of the file replaced.
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. With 022 a new file
        // gets 0644 instead of mkstemp's owner-only mode.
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
        // A failed fdopen has not taken over the descriptor, so discard() would not close it.
        close(descriptor);
        discard();
        return false;
    }
    return true;
}

bool output_file::open_in_place(std::string& error) {
    // Opened without O_TRUNC: a file that cannot be written is found out now, while its old text
    // stays until copy_in_place().
    in_place_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (in_place_ < 0) {
        error = path_ + ": cannot open " + what_ + ": " + std::strerror(errno);
        return false;
    }
    stream_ = open_temporary_file(error);
    if (stream_ == nullptr) {
        error = path_ + ": cannot open " + what_ + ": " + error;
        close(in_place_);
        in_place_ = -1;
        return false;
    }
    return true;
}

// Copies the new text over the old: the file keeps its inode, links and
// mode. A write that fails here leaves the file cut.
bool output_file::copy_in_place(std::string& error) {
    std::FILE* text = stream_;
    // The locals own both handles from here on; with the members cleared, a later discard() cannot
    // close them again.
    stream_ = nullptr;
    const int descriptor = in_place_;
    in_place_ = -1;
    // Truncating comes last, so a failed flush or seek leaves the old text whole. The flush is
    // needed because read() below bypasses the stream's buffer.
    bool done = std::fflush(text) == 0 && !std::ferror(text) &&
                lseek(fileno(text), 0, SEEK_SET) == 0 && ftruncate(descriptor, 0) == 0;
    char buffer[1 << 16];
    while (done) {
        const ssize_t got = read(fileno(text), buffer, sizeof buffer);
        if (got <= 0) {
            done = got == 0;
            break;
        }
        // write may take less than asked: if 40000 of 65536 bytes go out, the next turn sends the
        // other 25536. After EINTR the same bytes are tried again.
        for (ssize_t put = 0; done && put < got;) {
            const ssize_t n = write(descriptor, buffer + put, static_cast<size_t>(got - put));
            done = n > 0 || (n < 0 && errno == EINTR);
            put += n > 0 ? n : 0;
        }
    }
    // Keeps the cause of a failed copy, as the closing calls may change errno.
    const int saved = errno;
    std::fclose(text);
    const bool closed = close(descriptor) == 0;
    if (!done || !closed) {
        error = path_ + ": cannot write " + what_ + ": " + std::strerror(done ? errno : saved);
        return false;
    }
    return true;
}

bool output_file::commit(std::string& error) {
    if (in_place_ >= 0) {
        return copy_in_place(error);
    }
    // Nothing is open, as after an earlier successful commit(), so there is nothing to do.
    if (stream_ == nullptr) {
        return true;
    }
    errno = 0;
    // ferror also catches a write that failed earlier in the run, which a clean last flush would
    // not show.
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int saved = errno;
    const bool closed = std::fclose(stream_) == 0;
    // The first failure gives the reason; the one from closing counts only when the flush went
    // well.
    if (written && !closed) {
        saved = errno;
    }
    // fclose gives up the stream even when it fails, so discard() must not see it again.
    stream_ = nullptr;
    if (!written || !closed) {
        error = path_ + ": cannot write " + what_ + ": " +
                (saved != 0 ? std::strerror(saved) : "write error");
        discard();
        return false;
    }
    if (!temporary_.empty()) {
        // Reached only with the text written and the file closed; the rename swaps old for new in
        // one step.
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            error = path_ + ": cannot write " + what_ + ": " + std::strerror(errno);
            discard();
            return false;
        }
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
    if (in_place_ >= 0) {
        close(in_place_);
        in_place_ = -1;
    }
    if (!temporary_.empty()) {
        // Removed before it is forgotten, so an interrupt in between still finds the slot filled.
        unlink(temporary_.c_str());
        temporary_.clear();
        forget_temporary(remembered_);
        remembered_ = -1;
    }
}

}  // namespace replay
