/*
 * Copies a file or standard input into a string piece by piece, without asking for its size first,
 * so pipes work too.
 */
#include "files/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace replay {

bool read_whole_file(const std::string& path, std::string& text, std::string& error) {
    std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    size_t got = 0;
    text.clear();
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, got);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    const bool ok = !std::ferror(f);
    if (!ok) {
        error = path + ": cannot read: " + std::strerror(errno);
    }
    if (f != stdin) {
        std::fclose(f);
    }
    return ok;
}

}  // namespace replay
