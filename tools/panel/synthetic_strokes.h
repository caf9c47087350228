// Strokes of a simulated panel with their true path: holds after a
// decelerating approach, minimum-jerk swipes, lines at constant speed,
// curves, reversals, flings that lift at speed, and human paths resampled,
// each reported at the model's timing, with its noise and coordinate step,
// and written as a getevent -lt recording and a truth CSV.
#ifndef QUILLON_PANEL_SYNTHETIC_STROKES_H
#define QUILLON_PANEL_SYNTHETIC_STROKES_H

#include <cstdint>
#include <string>
#include <vector>

#include "panel/panel_model.h"

namespace panel {

// A path in centimetres over milliseconds from its start.
struct path_point {
    double t_ms = 0;
    double x_cm = 0;
    double y_cm = 0;
};
using human_path = std::vector<path_point>;

// The strokes of a file of human strokes, one point a line,
// "WALL_MS;EVENT_MS;X;Y;SIZE;ACTION" (action 0 down, 2 move, 1 up), in px
// at `px_per_cm`: the first `limit` strokes of at least 5 points and 50 ms.
// False with `line` and `error` on a line that does not read.
bool read_human_strokes(const std::string& text, double px_per_cm, size_t limit,
                        std::vector<human_path>& out, int& line, std::string& error);

struct true_sample {
    int64_t time_us = 0;
    double x = 0;  // px
    double y = 0;
};

struct panel_report {
    int64_t time_us = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool sent = true;  // false: the panel dropped it
};

struct simulated_stroke {
    std::string kind;  // "hold", "swipe", "line", "curve", "reversal", "fling", "human"
    std::vector<true_sample> truth;  // at every report time, sent or dropped
    std::vector<panel_report> reports;
    int64_t lift_us = 0;
};

// Every kind of stroke once or a few times (each human path once), laid
// one after another with 400 ms between lift and touch-down, from 1000 s on.
std::vector<simulated_stroke> simulate_strokes(const panel_model& model, uint64_t seed,
                                               const std::vector<human_path>& human);

// The recording, as getevent -lt writes it: per stroke a tracking id, then
// BTN_TOUCH DOWN, then per report the axes that changed and SYN_REPORT
// (a report that changes nothing sends nothing, as the kernel does); at
// the lift the tracking id -1, BTN_TOUCH UP and SYN_REPORT.
std::string getevent_recording(const std::vector<simulated_stroke>& strokes,
                               const std::string& comment);

// "sec,usec,x,y", then one row per true sample, an empty line ending each stroke.
std::string truth_csv(const std::vector<simulated_stroke>& strokes);

}  // namespace panel

#endif
