// Fits a panel model to the raw strokes of a recording: the report
// interval's distribution, the noise of a resting finger per axis (spread
// and lag-1 correlation, spikes), the noise while moving against speed, the
// coordinate step and the area the strokes reach. docs/workbench.md says
// how each is found.
#ifndef QUILLON_PANEL_PANEL_FIT_H
#define QUILLON_PANEL_PANEL_FIT_H

#include <string>
#include <vector>

#include "panel/panel_model.h"

namespace panel {

// One report of the first finger: its time and its raw position.
struct raw_frame {
    double t_ms = 0;
    double x = 0;
    double y = 0;
};
using raw_stroke = std::vector<raw_frame>;

// The reports at rest the still noise needs; with fewer it is not measured.
extern const size_t min_still_frames;

// `density` px/cm and where it came from ("recording", "option", "assumed").
panel_model fit_panel(const std::vector<raw_stroke>& strokes, double density,
                      const std::string& density_source);

// The noise of an autoregressive process of order 1 from the residuals of
// straight-line fits: for stretches of n reports each, the sums over their
// residuals of e(i)^2 (s0) and of e(i) e(i+1) (s1), with white noise of
// variance `white` (the rounding to the step) on top. Undoes the bias of
// the fit's removal of each stretch's line exactly, so that short
// stretches do not read calmer than the panel is.
axis_noise solve_ar1(const std::vector<size_t>& lengths, double s0, double s1, double white);

}  // namespace panel

#endif
