// The files the workbench reads beside the recording: the true path of
// --truth and the panel model of --panel.
#ifndef QUILLON_WORKBENCH_PANEL_INPUTS_H
#define QUILLON_WORKBENCH_PANEL_INPUTS_H

#include <string>
#include <vector>

#include "workbench/truth.h"

namespace workbench {

// The still range of a finger at rest on the panel of --panel MODEL: six
// times the larger axis's still noise, in cm, at least `least_cm`; false
// after a message (`status` the exit status: 1 unreadable, 2 not a model).
bool still_range_of_panel(const std::string& path, double least_cm, double& range_cm, int& status);

// Reads the truth CSV of --truth; false after a message (`status` as above).
bool load_truth(const std::string& path, std::vector<panel::truth_stroke>& truth, int& status);

}  // namespace workbench

#endif
