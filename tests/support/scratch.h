// A folder of its own for one test, and reading back what a test wrote.
// Used by the library's tests and the tools' tests alike; it needs nothing
// but the C library.
#ifndef QUILLON_TEST_SCRATCH_H
#define QUILLON_TEST_SCRATCH_H

#include <string>

namespace qt {

// A fresh folder under $TMPDIR (or /tmp), removed with its files when the
// object goes.
class scratch {
public:
    scratch();
    ~scratch();
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;
    // Writes a file in the folder and returns its path.
    std::string file(const std::string& name, const std::string& content);
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// The whole file, or "" where it cannot be read.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

}  // namespace qt

#endif
