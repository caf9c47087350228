/*
 * Finds the panel's resolution in a recording's device description, and words a warning when a
 * device record's density disagrees with it. recorded_resolution feeds lines to read_absinfo_line
 * until both axes are known or the events begin. resolution_reading does the same on a thread:
 * start() launches it, and get() joins it before touching the result, or reads by itself if no
 * thread did.
 */
#include "workbench/absinfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "forms/line_reader.h"

namespace workbench {
namespace {

// The fields after `at`, split at blanks, commas and brackets.
int fields(std::string_view text, long values[6]) {
    // Returns how many numbers were read, at most six, or -1 when an item is not a whole decimal
    // number. A '#' ends the list: "[0, 1079, 0, 0, 11] # x" gives 5, with 11 in values[4].
    int n = 0;
    size_t i = 0;
    while (i < text.size() && n < 6) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',' ||
                                   text[i] == '[' || text[i] == ']' || text[i] == '\r')) {
            ++i;
        }
        if (i >= text.size() || text[i] == '#') {
            break;
        }
        const std::string item(text.substr(i, text.find_first_of(" \t,[]\r#", i) - i));
        char* end = nullptr;
        values[n] = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0') {
            return -1;
        }
        ++n;
        i += item.size();
    }
    return n;
}

}  // namespace

bool read_absinfo_line(std::string_view line, panel_resolution& found) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    line.remove_prefix(i);
    int axis = -1;
    long values[6];
    int n = 0;
    if (line.substr(0, 6) == "A: 35 " || line.substr(0, 6) == "A: 36 ") {
        axis = line[4] == '5' ? 0 : 1;
        n = fields(line.substr(6), values);
    } else if (line.substr(0, 4) == "53: " || line.substr(0, 4) == "54: ") {
        // A libinput entry has its values in brackets; another line that merely starts with the
        // same number is passed over.
        if (line.find('[') == std::string_view::npos) {
            return false;
        }
        axis = line[1] == '3' ? 0 : 1;
        n = fields(line.substr(4), values);
    }
    // The resolution is the fifth value. The count check also catches the -1 of a malformed line,
    // 0 means the device gave none, and the upper limit keeps the cast to int in range.
    if (axis < 0 || n < 5 || values[4] <= 0 || values[4] > 100000) {
        return false;
    }
    (axis == 0 ? found.x_per_mm : found.y_per_mm) = static_cast<int>(values[4]);
    return true;
}

double pixels_per_cm(const panel_resolution& r) {
    // Takes one device unit as one pixel, so 11 units/mm become 110 px/cm.
    return 10.0 * (r.x_per_mm > 0 ? r.x_per_mm : r.y_per_mm);
}

std::string density_warning(const panel_resolution& r, double record_density) {
    const double absinfo = pixels_per_cm(r);
    if (absinfo <= 0 || record_density <= 0) {
        return "";
    }
    // The difference is a share of the recording's figure, not the record's: 120 against 110 px/cm
    // is 9 % and passes silently.
    const double off = std::fabs(record_density - absinfo) / absinfo;
    if (off <= 0.10) {
        return "";
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "the recording gives the panel's resolution as %d units/mm (%.0f px/cm); the "
                  "device record's density of %.0f px/cm differs from it by %.0f %%",
                  r.x_per_mm > 0 ? r.x_per_mm : r.y_per_mm, absinfo, record_density, off * 100);
    return text;
}

panel_resolution recorded_resolution(int input, long long start) {
    panel_resolution found;
    // A pipe fails here, before anything is read, so its data is still there for the replay.
    if (lseek(input, static_cast<off_t>(start), SEEK_SET) < 0) {
        return found;
    }
    replay::line_reader reader(input);
    std::string_view line;
    bool newline = false;
    while (reader.next(line, newline) == replay::line_reader::status::line) {
        if (line.substr(0, 2) == "E:" || line.substr(0, 7) == "events:" ||
            (found.x_per_mm > 0 && found.y_per_mm > 0)) {
            break;  // the description lies before the events
        }
        workbench::read_absinfo_line(line, found);
    }
    // The reader moved the file offset, so it is put back for whoever reads the descriptor next.
    lseek(input, static_cast<off_t>(start), SEEK_SET);
    return found;
}

resolution_reading::~resolution_reading() {
    // The thread reads from `own_`, so it has to end before the close; destroying a std::thread
    // that is still joinable would also terminate the program.
    if (worker_.joinable()) {
        worker_.join();
    }
    if (own_ >= 0) {
        close(own_);
    }
}

// To be called once per object, as assigning over a running thread terminates the program.
void resolution_reading::start(int input, long long start) {
    const std::string path = "/proc/self/fd/" + std::to_string(input);
    // Opening the file anew gives an offset of its own; a dup() would share that of `input`, and
    // the seeks here would disturb the replay.
    own_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (own_ < 0) {
        return;
    }
    try {
        worker_ = std::thread([this, start] {
            // Both fields are written without a lock; the join is what makes them readable by the
            // other thread.
            found_ = recorded_resolution(own_, start);
            have_ = true;
        });
    } catch (const std::system_error&) {
    }
}

void resolution_reading::join() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

// Without a thread's result this seeks in `input` itself, so nothing else may be reading from it
// then. The answer is kept, even an empty one, and later calls return it whatever their arguments.
panel_resolution resolution_reading::get(int input, long long start) {
    join();
    if (!have_) {
        found_ = recorded_resolution(input, start);
        have_ = true;
    }
    return found_;
}

}  // namespace workbench
