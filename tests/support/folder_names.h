// The names in a folder, for tests that a tool left nothing behind.
#ifndef QUILLON_TEST_FOLDER_NAMES_H
#define QUILLON_TEST_FOLDER_NAMES_H

#include <dirent.h>

#include <string>
#include <vector>

namespace folder_names {

// Every entry but "." and "..", in the order the folder gives them.
inline std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

}  // namespace folder_names

#endif
