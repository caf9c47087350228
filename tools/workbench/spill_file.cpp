#include "workbench/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace workbench {

std::FILE* spill_file() {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    int descriptor = open(pattern.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
        pattern += "/quillon-replay.XXXXXX";
        descriptor = mkostemp(&pattern[0], O_CLOEXEC);
        if (descriptor >= 0) {
            unlink(pattern.c_str());
        }
    }
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "w+");
    if (file == nullptr) {
        close(descriptor);
    }
    return file;
}

}  // namespace workbench
