/*
 * Vets the recordings in order: each path's type is checked, the file is opened, checked again and
 * scanned for devices, and one device is picked. The first failure ends the loop with `error` and
 * `status` set, leaving `device_paths` partly filled.
 */
#include "tune/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "forms/devices.h"

namespace tune {
namespace {

const char not_regular[] =
    ": not a regular file: a recording is read again for every record tried, so a pipe or a "
    "device cannot be used; copy it to a file first";

}  // namespace

bool check_recordings(const std::vector<std::string>& paths, const std::string& wanted,
                      std::vector<std::string>& device_paths, std::string& error, int& status) {
    device_paths.clear();
    for (const std::string& path : paths) {
        // Looked at before it is opened: opening a named pipe would wait
        // for its writer.
        struct stat info;
        // A failing stat is let through, so that open below reports the reason: a missing file
        // gives "cannot open", not "not a regular file".
        if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            error = path + not_regular;
            status = 1;
            return false;
        }
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = path + ": cannot open: " + std::strerror(errno);
            status = 1;
            return false;
        }
        // The path may name another file by now, so the opened descriptor is checked too.
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            error = path + not_regular;
            status = 1;
            return false;
        }
        std::vector<replay::recorded_device> devices;
        const bool scanned = replay::scan_getevent_devices(fd, devices);
        // Kept before close, which may overwrite errno.
        const int read_error = errno;
        close(fd);
        if (!scanned) {
            error = path + ": cannot read: " + std::strerror(read_error);
            status = 1;
            return false;
        }
        std::string picked;
        // With no devices found, `wanted` is not consulted and `picked` stays empty.
        if (!devices.empty()) {
            std::string message;
            switch (replay::pick_device(devices, wanted, picked, message)) {
                case replay::device_pick::all: picked.clear(); break;
                case replay::device_pick::chosen: break;
                case replay::device_pick::refused:
                    error = path + ": " + message;
                    status = 2;
                    return false;
            }
        }
        // Pushed even when empty, so that entry i belongs to paths[i].
        device_paths.push_back(picked);
    }
    return true;
}

}  // namespace tune
