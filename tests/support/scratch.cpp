/*
 * Gives a test a uniquely named folder, writes files into it and clears it away on destruction.
 */
#include "support/scratch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qt {

scratch::scratch() {
    const char* base = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quillon-test.XXXXXX";
    // mkdtemp() replaces the X's in the string's own buffer, so afterwards `pattern` is the real
    // folder name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder from " + pattern);
    }
    dir_ = pattern;
}

scratch::~scratch() {
    if (DIR* dir = opendir(dir_.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                // Only direct entries are unlinked. A subfolder stays, and rmdir() then fails
                // silently because the folder is not empty.
                unlink((dir_ + "/" + name).c_str());
            }
        }
        closedir(dir);
    }
    rmdir(dir_.c_str());
}

std::string scratch::file(const std::string& name, const std::string& content) {
    const std::string full = path(name);
    // The temporary stream closes at the end of this statement, so the content is flushed before
    // the path is returned.
    std::ofstream(full, std::ios::binary) << content;
    return full;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace qt
