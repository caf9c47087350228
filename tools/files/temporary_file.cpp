#include "files/temporary_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace replay {

std::FILE* open_temporary_file(std::string& error) {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    pattern += "/quillon-replay.XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        error = "cannot create a temporary file in " + pattern.substr(0, pattern.size() - 22) +
                ": " + std::strerror(errno);
        return nullptr;
    }
    unlink(pattern.c_str());
    std::FILE* file = fdopen(descriptor, "w+");
    if (file == nullptr) {
        error = std::string("cannot create a temporary file: ") + std::strerror(errno);
        close(descriptor);
    }
    return file;
}

}  // namespace replay
