/*
 * Settles how far a resting contact may wander and still count as still, and describes the basis
 * of the figures to the reader. fit_still_range() feeds the first strokes of a recording to the
 * panel fit and stores the range with its source and reason in the figure_basis; the density and
 * latency fields must be filled by the caller. The text and HTML forms share the same line
 * helpers, so their wording agrees, while the JSON form gives the values, sources and reasons as
 * separate fields.
 */
#include "workbench/figure_basis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "panel/panel_fit.h"
#include "workbench/figure_table.h"
#include "workbench/frames.h"
#include "workbench/page_text.h"

namespace workbench {

// Enough for the noise of any panel; a long recording is not held whole.
const size_t fit_frames = 20000;

// False means the strokes did not read, and the basis is then unchanged. The reader is left
// wherever the reading stopped, so another pass over it must restart it first.
bool fit_still_range(stroke_reader& strokes, double density, double least_cm, figure_basis& basis) {
    if (!strokes.restart()) {
        return false;
    }
    std::vector<panel::raw_stroke> raw;
    size_t frames = 0;
    uint64_t read = 0;
    stroke s;
    // The limit is tested between strokes, so the last one is taken whole: after 19,990 frames a
    // stroke of 500 still goes in, making 20,490.
    while (frames < fit_frames && strokes.next(s)) {
        ++read;
        panel::raw_stroke one;
        for (const frame_point& f : frames_of(s)) {
            one.push_back(panel::raw_frame{f.t_ms, f.raw.x, f.raw.y});
        }
        // Counted before the move below, which gives the frames away.
        frames += one.size();
        if (!one.empty()) {
            raw.push_back(std::move(one));
        }
    }
    // next() also returns false at the end of the strokes, so the count read tells a failed read
    // from a short recording. Stopping at the frame limit is no failure.
    if (frames < fit_frames && read < strokes.strokes()) {
        return false;
    }
    const panel::panel_model m = panel::fit_panel(raw, density, "option");
    double sigma = 0;
    // Takes the noisier axis for the message. An axis that could not be fitted is passed over,
    // since its sigma is not finite.
    for (const double v : {m.still_x.sigma, m.still_y.sigma}) {
        if (std::isfinite(v)) {
            sigma = std::max(sigma, v);
        }
    }
    basis.still_range_cm = panel::still_range_cm(m, least_cm);
    // One fitted axis is enough to go on. This case comes first because sigma is still 0 here and
    // must not be reported as a fitted noise.
    if (!std::isfinite(m.still_x.sigma) && !std::isfinite(m.still_y.sigma)) {
        basis.still_source = "not fitted";
        basis.still_why = "fixed: the recording rests too little to fit its noise (" +
                          std::to_string(m.still_frames) + " frames at rest, " +
                          std::to_string(panel::min_still_frames) + " needed)";
    } else if (basis.still_range_cm > least_cm) {
        basis.still_source = "fitted";
        basis.still_why =
            "6 σ of the still noise fitted to the recording (σ " + fixed(sigma, 2) + " px)";
    } else {
        basis.still_source = "least";
        basis.still_why = "the least range: 6 σ of the still noise fitted to the recording (σ " +
                          fixed(sigma, 2) + " px) is less";
    }
    return true;
}

namespace {

// The sources are matched by their exact text, and any other value is described as the device
// record's. A new source needs a branch of its own.
std::string density_line(const figure_basis& b) {
    const std::string d = fixed(b.density_px_per_cm, 1) + " px/cm";
    if (b.density_source == "recording") {
        return d + ", the recording's resolution";
    }
    if (b.density_source == "option") {
        return d + ", from --density";
    }
    return d + ", the device record's: the recording gives no resolution (set it with --density)";
}

// Gives the range in both units: 0.05 cm at 200 px/cm is 10 px.
std::string still_line(const figure_basis& b) {
    return "raw x and y within " + fixed(b.still_range_cm, 3) + " cm (" +
           fixed(b.still_range_cm * b.density_px_per_cm, 1) + " px): " + b.still_why;
}

std::string latency_line(const figure_basis& b) {
    // The hint about the option is dropped when the latency already came from it.
    const std::string how = b.latency_source == "option" ? "" : "; set it with --latency MS";
    if (b.latency_ms <= 0) {
        return "none: " + b.latency_why + how;
    }
    return fixed(b.latency_ms, 1) + " ms, " + b.latency_why + how;
}

}  // namespace

std::string basis_text(const figure_basis& b) {
    return "\nfigures taken with\n  density                " + density_line(b) +
           "\n  still threshold        " + still_line(b) + "\n  common latency         " +
           latency_line(b) + "\n";
}

// Each line is escaped as a whole because it carries free text such as the reasons; the tags stay
// outside the escaping.
std::string basis_html(const figure_basis& b) {
    return "<h2>Figures taken with</h2>\n<ul class=\"basis\">\n<li>density: " +
           html_escape(density_line(b)) +
           "</li>\n<li>still threshold: " + html_escape(still_line(b)) +
           "</li>\n<li>common latency: " + html_escape(latency_line(b)) + "</li>\n</ul>\n";
}

std::string basis_json(const figure_basis& b) {
    json_object o;
    o.number("density_px_per_cm", b.density_px_per_cm);
    o.field("density_source", json_string(b.density_source));
    o.number("still_range_cm", b.still_range_cm);
    o.field("still_source", json_string(b.still_source));
    o.field("still_reason", json_string(b.still_why));
    // A latency of zero or less means none, so NaN is passed instead of a number that could be
    // taken for a real latency.
    o.number("common_latency_ms", b.latency_ms > 0 ? b.latency_ms : std::nan(""));
    o.field("latency_source", json_string(b.latency_source));
    o.field("latency_reason", json_string(b.latency_why));
    return o.done();
}

}  // namespace workbench
