// Writes two report pages on synthetic strokes for the browser test: one
// run with the prediction's path, and a comparison of two runs.
//   workbench_sample_reports FOLDER
#include <cmath>
#include <cstdio>
#include <string>

#include "workbench/figures.h"
#include "workbench/report_page.h"
#include "workbench/synthetic.h"

namespace {

using workbench::point;

// Builds two made-up runs and writes them as HTML pages into the folder named on the command line.
// Both runs hold the same two kinds of stroke, a noisy arc and a rest followed by a drag, and
// differ in smoothing weight and prediction. Figures are computed for each run and handed to the
// page together with pointers to the runs, so the runs must outlive the rendering. The noise comes
// from the frame index, which keeps the strokes identical each time.
point rounded(double x, double y) {
    return point{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

// An arc with a little noise, smoothed by a moving average of weight `a`,
// and a predicted point `ahead_ms` further along the arc.
workbench::stroke arc(double a, double ahead_ms) {
    std::vector<wt::synthetic_frame> frames;
    double sx = 0, sy = 0;
    for (int i = 0; i < 90; ++i) {
        const double t = i * 8.0;
        const auto at = [](double time) {
            // The arc turns 3 rad in 720 ms at a radius of 300 px, about 1.25 px/ms, so a point 20
            // ms ahead lies some 25 px further along.
            const double angle = time / 720.0 * 3.0;
            return std::pair<double, double>{500 + 300 * std::cos(angle),
                                             600 + 300 * std::sin(angle)};
        };
        const auto [x, y] = at(t);
        const double nx = x + ((i * 7) % 5 - 2), ny = y + ((i * 3) % 5 - 2);
        // Starting the average on the first noisy point makes the update below add nothing on
        // frame 0; from (0, 0) the output would sweep in from the origin.
        if (i == 0) {
            sx = nx;
            sy = ny;
        }
        sx += a * (nx - sx);
        sy += a * (ny - sy);
        const auto [px, py] = at(t + ahead_ms);
        wt::synthetic_frame f{t, rounded(nx, ny), rounded(sx, sy), rounded(px, py)};
        f.prediction_on = ahead_ms > 0;
        f.latency_ms = 20;
        frames.push_back(f);
    }
    return wt::stroke_of(frames);
}

// A finger resting for 200 ms, then dragging right at 1 px/ms.
workbench::stroke rest_and_drag() {
    const auto raw = [](double t) {
        const int wobble = static_cast<int>(t / 8) % 3 - 1;
        return t < 200
                   ? point{200 + wobble, 300 - wobble}
                   : point{200 + static_cast<int>(t - 200), 300 + static_cast<int>((t - 200) / 4)};
    };
    // The output trails by two frames. The clamp holds it at the touch-down point until then: at t
    // = -16 the wobble formula would give -3, outside its -1..1 range.
    const auto out = [&](double t) { return raw(std::max(0.0, t - 16)); };
    return wt::stroke_of(wt::sampled(80, 8, raw, out));
}

workbench::run sample_run(const std::string& label, double a, double ahead_ms) {
    workbench::run r = wt::run_of({arc(a, ahead_ms), rest_and_drag()});
    r.label = label;
    r.has_prediction_output = ahead_ms > 0;
    r.events = 900;
    r.position_events = 340;
    r.changed_events = 250;
    return r;
}

bool write(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing comes first in the condition so that the file is closed even after a short write.
    // Its result counts too, since buffered text may fail to reach the disk only here.
    return std::fclose(f) == 0 && ok;
}

// `without`: the run with the prediction off, for the runs that predict.
std::string page(const std::vector<const workbench::run*>& runs, const workbench::run* without) {
    std::vector<workbench::run_figures> figures;
    // `labelled` keeps pointers into `figures`; without the reserve, a later push_back could
    // reallocate and leave them dangling.
    figures.reserve(runs.size());
    std::vector<workbench::labelled_figures> labelled;
    for (const workbench::run* r : runs) {
        figures.push_back(workbench::compute_figures(*r));
        labelled.push_back({r->label, &figures.back()});
    }
    workbench::report_input in;
    in.title = "synthetic strokes";
    in.subtitle = "an arc and a drag, made up for the page test";
    in.runs = runs;
    for (const workbench::run* r : runs) {
        in.run_settings.push_back("made-up settings of " + r->label);
        // Entry i belongs to runs[i], so a run that does not predict still gets a null entry to
        // keep the lists aligned.
        in.without_prediction.push_back(r->has_prediction_output ? without : nullptr);
    }
    in.figures = workbench::make_stats_table(labelled);
    return workbench::report_page(in);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const workbench::run predicted = sample_run("prediction 20 ms", 0.5, 20);
    const workbench::run plain = sample_run("prediction off", 0.3, 0);
    if (!write(folder + "/report.html", page({&predicted}, &plain)) ||
        !write(folder + "/compare.html", page({&plain, &predicted}, &plain))) {
        std::perror("cannot write the pages");
        return 1;
    }
    return 0;
}
