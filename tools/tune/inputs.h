// The recordings a search reads, checked before any run: each is read once
// for every record tried, so it must be a regular file (a pipe or a device
// could be read only once), and in a getevent recording of several devices
// only one device's events reach the library, picked by the rules
// quillon-replay uses (--device, else the one touch device).
#ifndef QUILLON_TUNE_INPUTS_H
#define QUILLON_TUNE_INPUTS_H

#include <string>
#include <vector>

namespace tune {

// For each of `paths`, the device path whose events reach the library
// (empty: every event), in `device_paths`. False with a message and the
// exit status (1: a file that cannot be opened or is not a regular file;
// 2: devices that leave the choice open, or no device `wanted`).
bool check_recordings(const std::vector<std::string>& paths, const std::string& wanted,
                      std::vector<std::string>& device_paths, std::string& error, int& status);

}  // namespace tune

#endif
