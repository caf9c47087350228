// What the figures of a recording are taken with, chosen once for all its
// runs, and why: the density that turns their thresholds into pixels, the
// still stretches' range and the common latency every run is scored at.
// --stats, the report and --stats-json say each with its reason.
#ifndef QUILLON_WORKBENCH_FIGURE_BASIS_H
#define QUILLON_WORKBENCH_FIGURE_BASIS_H

#include <cstddef>
#include <string>

#include "run_data/model.h"

namespace workbench {

struct figure_basis {
    double density_px_per_cm = 0;
    std::string density_source;  // "recording", "option" or "device record"
    double still_range_cm = 0;
    std::string still_source;    // "fitted", "least", "not fitted", "panel" or "option"
    std::string still_why;       // the reason in words
    double latency_ms = 0;       // 0: no common latency
    std::string latency_source;  // "option", "highest level" or "none"
    std::string latency_why;
};

// The frames of a recording the still noise is fitted to, from its start.
extern const size_t fit_frames;

// The still range of a finger at rest, from the raw strokes of `strokes`
// (restarted first): six times the larger axis's still noise of a panel
// model fitted to them at `density` px/cm, at least `least_cm`, with its
// source and reason in `basis`. False when a stroke does not read.
bool fit_still_range(stroke_reader& strokes, double density, double least_cm, figure_basis& basis);

// The lines after the --stats table, the report's paragraph and the JSON
// object "basis" of each run.
std::string basis_text(const figure_basis& b);
std::string basis_html(const figure_basis& b);
std::string basis_json(const figure_basis& b);

}  // namespace workbench

#endif
