#include "tune/synthetic_recording.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tune_test {
namespace {

void event_line(std::string& out, int64_t us, unsigned type, unsigned code, int32_t value) {
    char line[96];
    std::snprintf(line, sizeof line, "[%8lld.%06lld] %04x %04x %08x\n",
                  static_cast<long long>(us / 1000000), static_cast<long long>(us % 1000000),
                  type, code, static_cast<unsigned>(value));
    out += line;
}

}  // namespace

std::string stroke_recording(const std::vector<frame>& frames, int frame_ms,
                             const std::string& after_first_event) {
    std::string out;
    int64_t us = 1000000000;
    event_line(out, us, 3, 0x39, 0);
    out += after_first_event;
    event_line(out, us, 3, 0x35, frames.empty() ? 0 : frames[0].x);
    event_line(out, us, 3, 0x36, frames.empty() ? 0 : frames[0].y);
    event_line(out, us, 1, 0x14a, 1);
    event_line(out, us, 0, 0, 0);
    for (size_t i = 1; i < frames.size(); ++i) {
        us += frame_ms * 1000;
        event_line(out, us, 3, 0x35, frames[i].x);
        event_line(out, us, 3, 0x36, frames[i].y);
        event_line(out, us, 0, 0, 0);
    }
    us += frame_ms * 1000;
    event_line(out, us, 3, 0x39, -1);
    event_line(out, us, 1, 0x14a, 0);
    event_line(out, us, 0, 0, 0);
    return out;
}

std::vector<frame> resting_swing(int32_t x0, int32_t y0, int still, int frames,
                                 int32_t amplitude) {
    std::vector<frame> out(static_cast<size_t>(still), frame{x0, y0});
    for (int i = 0; i < frames; ++i) {
        out.push_back({x0 + (i % 2 == 0 ? amplitude : 0), y0});
    }
    return out;
}

std::vector<frame> drag(int32_t x0, int32_t y0, int frames, int32_t dx, int32_t dy) {
    std::vector<frame> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back({x0 + dx * i, y0 + dy * i});
    }
    return out;
}

scratch::scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/quillon-tune-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    dir_ = pattern;
}

scratch::~scratch() {
    if (DIR* d = opendir(dir_.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                unlink((dir_ + "/" + name).c_str());
            }
        }
        closedir(d);
    }
    rmdir(dir_.c_str());
}

std::string scratch::file(const std::string& name, const std::string& content) {
    const std::string p = path(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tune_test
