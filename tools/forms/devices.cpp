/*
 * Collects the devices named in a getevent recording and settles which one the replay should use.
 * The scan is one pass over the descriptor: lines without a colon are dropped in bulk, the rest
 * are classified, and both headers and event lines reach the device table through device_named,
 * keyed by path. The descriptor's offset is taken before the first read and restored at the end,
 * so the caller can read the same recording again. pick_device then works on the finished table
 * alone, where the touch flags gathered from the events decide the default.
 */
#include "forms/devices.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "forms/getevent.h"
#include "forms/line_reader.h"

namespace replay {
namespace {

enum : uint16_t { ev_abs = 3, abs_mt_position_x = 0x35 };

// A carriage return is stripped at the end only, so a path from a CRLF recording equals the same
// path with plain line feeds.
std::string trimmed(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

// Finds the entry by path or appends one numbered by its place: the third new path gets 3 until a
// header says otherwise. The reference points into the vector, so the next call that appends may
// leave it dangling; use it before calling again.
recorded_device& device_named(std::vector<recorded_device>& devices, const std::string& path) {
    for (recorded_device& d : devices) {
        if (d.path == path) {
            return d;
        }
    }
    recorded_device d;
    d.path = path;
    d.number = static_cast<int>(devices.size()) + 1;
    devices.push_back(d);
    return devices.back();
}

// Each entry starts with its own line feed, so the text can follow a message that ends in a colon.
std::string listing(const std::vector<recorded_device>& devices) {
    std::string text;
    for (const recorded_device& d : devices) {
        text += "\n  " + std::to_string(d.number) + ": " + describe_device(d) + ", " +
                std::to_string(d.events) + " events" +
                (d.touch ? ", touch (ABS_MT_POSITION_X)" : "");
    }
    return text;
}

// Only a line with a colon can tell a device ("add device 1: PATH", its
// "  name:" line, an event line with the device's path): drops the whole
// lines before the next colon of the stream, a buffer at a time. A line
// longer than the reader takes stops the scan as next() would have: it is
// left for next() to tell.
void skip_lines_without_colon(line_reader& reader) {
    for (;;) {
        const std::string_view pending = reader.pending();
        const char* text = pending.data();
        const size_t colon = pending.find(':');
        const size_t region = colon == std::string_view::npos ? pending.size() : colon;
        const void* last_feed = region > 0 ? memrchr(text, '\n', region) : nullptr;
        // Bytes up to and including the last line feed before the colon. For "ab\ncd\nadd device
        // 1:" the colon is at 18 and that feed at 5, so 6 bytes may go and the device line stays
        // whole.
        const size_t whole =
            last_feed != nullptr
                ? static_cast<size_t>(static_cast<const char*>(last_feed) - text) + 1
                : 0;
        // Every line of the part dropped must fit the reader: each step
        // goes to the last line feed within one longest line of where it is.
        size_t dropped = 0;
        // With a longest line of 4, the window is 5 bytes, the line and its feed. On
        // "ab\ncd\nefghij\n" the steps reach 3, then 6, then find no feed in "efghi" and stop
        // there.
        while (dropped < whole) {
            const size_t window = std::min(whole - dropped, line_reader::max_line + 1);
            const void* feed = memrchr(text + dropped, '\n', window);
            if (feed == nullptr) {
                break;
            }
            dropped = static_cast<size_t>(static_cast<const char*>(feed) - text) + 1;
        }
        reader.drop(dropped);
        // Go on only when everything pending was without a colon and more input arrives; an
        // unfinished last line stays pending meanwhile.
        if (colon != std::string_view::npos || dropped < whole || !reader.fill()) {
            return;
        }
    }
}

}  // namespace

bool scan_getevent_devices(int descriptor, std::vector<recorded_device>& devices) {
    // A pipe or terminal cannot seek, so it fails here before anything is consumed.
    const off_t start = lseek(descriptor, 0, SEEK_CUR);
    if (start < 0) {
        return false;
    }
    line_reader reader(descriptor);
    // Kept as a path, not a pointer, because adding a device may move the vector's elements.
    std::string last_added;
    event_line event;
    std::string error;
    for (;;) {
        skip_lines_without_colon(reader);
        std::string_view line;
        bool newline = false;
        const line_reader::status status = reader.next(line, newline);
        if (status != line_reader::status::line) {
            break;  // the end, or what the replay itself will report
        }
        switch (classify_line(line)) {
            case line_kind::header: {
                const std::string text = trimmed(line);
                if (text.rfind("add device ", 0) == 0) {
                    const size_t colon = text.find(':');
                    if (colon != std::string::npos) {
                        recorded_device& d = device_named(devices, trimmed(text.substr(colon + 1)));
                        // The prefix "add device " is 11 characters and atoi stops at the colon:
                        // "add device 3: /dev/input/event2" gives 3, replacing the number taken
                        // from the place.
                        d.number = std::atoi(text.c_str() + 11);
                        last_added = d.path;
                    }
                } else if (text.rfind("name:", 0) == 0 && !last_added.empty()) {
                    std::string name = trimmed(text.substr(5));
                    // The length test keeps a lone quote from counting as both the opening and the
                    // closing one.
                    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                        name = name.substr(1, name.size() - 2);
                    }
                    device_named(devices, last_added).name = name;
                }
                break;
            }
            case line_kind::event:
                // A device path ends with a colon: a line without one names
                // no device and need not be read here.
                if (line.find(':') != std::string_view::npos &&
                    parse_event_line(line, event, error) && event.device_length > 0) {
                    // The parsed length leaves out the path's colon, so this finds the entry its
                    // header made. A device without a header is added here by its first event.
                    recorded_device& d = device_named(
                        devices,
                        std::string(line.substr(event.device_offset, event.device_length)));
                    ++d.events;
                    d.touch = d.touch || (event.type == ev_abs && event.code == abs_mt_position_x);
                }
                break;
            case line_kind::blank:
            case line_kind::comment:
            case line_kind::tuning: break;
        }
    }
    return lseek(descriptor, start, SEEK_SET) == start;
}

std::string describe_device(const recorded_device& device) {
    return device.path + (device.name.empty() ? "" : " \"" + device.name + "\"");
}

// `path` is set only on chosen and `message` only on refused. An explicit choice goes to the first
// device in table order whose path, name or number matches, whether or not it is a touch device.
device_pick pick_device(const std::vector<recorded_device>& devices, const std::string& wanted,
                        std::string& path, std::string& message) {
    if (!wanted.empty()) {
        for (const recorded_device& d : devices) {
            if (d.path == wanted || d.name == wanted || std::to_string(d.number) == wanted) {
                path = d.path;
                return device_pick::chosen;
            }
        }
        message = "no device " + wanted + " in the recording; it holds:" + listing(devices);
        return device_pick::refused;
    }
    if (devices.size() < 2) {
        return device_pick::all;
    }
    const recorded_device* touch = nullptr;
    size_t touches = 0;
    for (const recorded_device& d : devices) {
        if (d.touch) {
            touch = &d;
            ++touches;
        }
    }
    // With no touch device among several there is nothing to prefer, so nothing is filtered out.
    if (touches == 0) {
        return device_pick::all;
    }
    if (touches > 1) {
        message =
            "the recording holds several touch devices; choose one with --device "
            "PATH|NAME|NUMBER:" +
            listing(devices);
        return device_pick::refused;
    }
    path = touch->path;
    return device_pick::chosen;
}

}  // namespace replay
