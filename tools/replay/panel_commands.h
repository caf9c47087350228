// quillon-replay's panel commands: --fit-panel REC writes a panel model
// fitted to a recording's raw strokes; --simulate MODEL writes a synthetic
// recording of that panel and its true path (tools/panel/).
#ifndef QUILLON_REPLAY_PANEL_COMMANDS_H
#define QUILLON_REPLAY_PANEL_COMMANDS_H

#include <string>
#include <vector>

#include "args.h"
#include "truth.h"

namespace replay {

// Each returns the exit status: 0, 1 on a file that cannot be read or
// written, 2 on a command line or a file that cannot be used.
int fit_panel_command(const options& options);
int simulate_command(const options& options);

// The still range of a finger at rest on the panel of --panel MODEL: six
// times the larger axis's still noise, in cm, at least `least_cm`; false
// after a message (`status` the exit status).
bool still_range_of_panel(const std::string& path, double least_cm, double& range_cm, int& status);

// Reads the truth CSV of --truth; false after a message.
bool load_truth(const std::string& path, std::vector<panel::truth_stroke>& truth, int& status);

}  // namespace replay

#endif
