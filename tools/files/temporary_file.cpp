#include "files/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace replay {

std::string temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::FILE* open_temporary_file(std::string& error) {
    std::string pattern = temporary_folder();
    // A file without a name where the folder's file system makes one: a
    // process killed at any moment leaves nothing. Elsewhere it is named
    // for the moment between its creation and its removal.
    int descriptor = open(pattern.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
        pattern += "/quillon-replay.XXXXXX";
        descriptor = mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor >= 0) {
            unlink(pattern.c_str());
        }
        pattern.resize(pattern.size() - 22);
    }
    if (descriptor < 0) {
        error = "cannot create a temporary file in " + pattern + ": " + std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "w+");
    if (file == nullptr) {
        error = std::string("cannot create a temporary file: ") + std::strerror(errno);
        close(descriptor);
    }
    return file;
}

}  // namespace replay
