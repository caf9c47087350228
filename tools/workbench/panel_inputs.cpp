/*
 * Loads the panel model and the truth file: each is read whole, then parsed from memory. A failure
 * prints one message to stderr, sets the status to 1 for reading or 2 for parsing, and returns
 * false; success leaves the status alone, so callers must go by the returned bool.
 */
#include "workbench/panel_inputs.h"

#include <cstdio>

#include "files/whole_file.h"
#include "panel/panel_model.h"

namespace workbench {
namespace {

int fail(int status, const std::string& message) {
    std::fprintf(stderr, "quillon-replay: %s\n", message.c_str());
    return status;
}

}  // namespace

bool still_range_of_panel(const std::string& path, double least_cm, double& range_cm, int& status) {
    std::string text, error;
    if (!replay::read_whole_file(path, text, error)) {
        status = fail(1, error);
        return false;
    }
    panel::panel_model model;
    int line = 0;
    if (!panel::read_model(text, model, line, error)) {
        // The message names the place as path:line, for example "model:7: " and then the parser's
        // error.
        status = fail(2, path + ":" + std::to_string(line) + ": " + error);
        return false;
    }
    range_cm = panel::still_range_cm(model, least_cm);
    return true;
}

bool load_truth(const std::string& path, std::vector<panel::truth_stroke>& truth, int& status) {
    std::string text, error;
    if (!replay::read_whole_file(path, text, error)) {
        status = fail(1, error);
        return false;
    }
    int line = 0;
    if (!panel::read_truth(text, truth, line, error)) {
        status = fail(2, path + ":" + std::to_string(line) + ": " + error);
        return false;
    }
    return true;
}

}  // namespace workbench
