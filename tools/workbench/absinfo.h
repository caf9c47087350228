// The panel's resolution as a recording's device description gives it:
// evemu's "A: 35 MIN MAX FUZZ FLAT RESOLUTION" lines and a libinput
// record's "absinfo:" entries "53: [MIN, MAX, FUZZ, FLAT, RESOLUTION]", for
// ABS_MT_POSITION_X (0x35, 53) and ABS_MT_POSITION_Y (0x36, 54), in units
// per millimetre.
#ifndef QUILLON_WORKBENCH_ABSINFO_H
#define QUILLON_WORKBENCH_ABSINFO_H

#include <string>
#include <string_view>
#include <thread>

namespace workbench {

struct panel_resolution {
    int x_per_mm = 0;  // 0: not given
    int y_per_mm = 0;
};

// Takes what the line says of either axis into `found`; false when it says nothing.
bool read_absinfo_line(std::string_view line, panel_resolution& found);

// The resolution in pixels per centimetre (of X, or of Y when X has none); 0 when unknown.
double pixels_per_cm(const panel_resolution& r);

// "the recording gives the panel's resolution as 11 units/mm (110 px/cm);
// the device record's density of 146 px/cm differs from it by 33 %" when
// they differ by more than 10 %, empty otherwise.
std::string density_warning(const panel_resolution& r, double record_density);

// The resolution a recording's device description gives, read from `start`
// of the open file up to its first event; the descriptor goes back to
// `start`. Nothing when the file cannot seek.
panel_resolution recorded_resolution(int input, long long start);

// The same read on a thread of its own, from a descriptor of its own,
// while other work goes on (the runs replay from `input` meanwhile).
class resolution_reading {
public:
    resolution_reading() = default;
    resolution_reading(const resolution_reading&) = delete;
    resolution_reading& operator=(const resolution_reading&) = delete;
    ~resolution_reading();
    void start(int input, long long start);
    // Waits for the thread, if one reads.
    void join();
    // The resolution: the thread's, or read here when none read it.
    panel_resolution get(int input, long long start);

private:
    int own_ = -1;
    std::thread worker_;
    bool have_ = false;
    panel_resolution found_;
};

}  // namespace workbench

#endif
