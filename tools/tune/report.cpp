/*
 * Builds the search's report as one HTML page with its chart data embedded as JSON. report_page
 * first assembles the data: points_json numbers the records that can be plotted, and the start,
 * the best and the best on the searched recordings are then given by those point numbers;
 * curve_json and strokes_json add the other charts. The markup follows, with containers for the
 * charts and escaped text for the tables. Objective, curve and target each decide what appears,
 * and the data and the markup have to make the same choice.
 */
#include "tune/report.h"

#include <array>
#include <cmath>

#include "workbench/frames.h"
#include "workbench/page_text.h"
#include "workbench/page_writer.h"
#include "tune/pareto.h"
#include "workbench/report_assets.h"
#include "workbench/report_page.h"
#include "tune/summary_text.h"
#include "tune/tune_assets.h"

namespace tune {
namespace {

using workbench::json_frames;
using workbench::json_number;
using workbench::json_string;

// Every record with a jitter figure is a point: [jitter, |lag|, feasible].
std::string points_json(const report_input& input, std::vector<long>& point_of_trial) {
    const std::vector<trial>& trials = input.outcome->trials;
    std::vector<tradeoff_point> points;
    std::vector<size_t> trial_of_point;
    // Trials without the plotted figures get no point, so trial and point numbers drift apart, and
    // -1 marks a trial without one. With the middle of three trials unmeasured, point_of_trial is
    // 0, -1, 1 and trial_of_point is 0, 2.
    point_of_trial.assign(trials.size(), -1);
    // On truth a point is [RMS distance from the resting finger (mm), added
    // lag (ms), within the bounds and the target].
    const bool truth = input.outcome->goal.kind == objective_kind::truth;
    for (size_t i = 0; i < trials.size(); ++i) {
        const candidate_figures& f = trials[i].figures;
        if (truth ? !f.truth.measured : !f.jitter.ratio_defined) continue;
        point_of_trial[i] = static_cast<long>(points.size());
        // The fields named jitter and lag also carry the truth figures, so the front and the
        // output below serve both objectives. Whatever is put here must match the axis labels
        // chosen in report_page.
        points.push_back(truth ? tradeoff_point{f.truth.rest_rms_mm, f.truth.added_lag_ms}
                               : tradeoff_point{f.jitter.ratio, lag_size_ms(f)});
        trial_of_point.push_back(i);
    }
    std::string out = "\"points\":[";
    for (size_t p = 0; p < points.size(); ++p) {
        out += p > 0 ? ",[" : "[";
        // Feasibility lives in the trial, not in the point, hence the way back through
        // trial_of_point.
        out += json_number(points[p].jitter, 4) + "," + json_number(points[p].lag, 3) + "," +
               (trials[trial_of_point[p]].rating.feasible ? "1" : "0") + "]";
    }
    out += "],\"front\":[";
    // The front is computed from the points alone, so its entries are point numbers and fit the
    // list just written, not the trials.
    const std::vector<size_t> front = pareto_front(points);
    for (size_t k = 0; k < front.size(); ++k) {
        out += (k > 0 ? "," : "") + std::to_string(front[k]);
    }
    out += "]";
    return out;
}

std::string strokes_json(const report_input& input) {
    // Both runs are dereferenced without a test, so the caller must supply them. Strokes are
    // paired by position: stroke s of the best is taken as stroke s of the start.
    const std::vector<workbench::stroke_frames> start = workbench::frames_of(*input.start_run);
    const std::vector<workbench::stroke_frames> best = workbench::frames_of(*input.best_run);
    // The start's density serves the summaries of both runs.
    const double density = input.start_run->pixel_density;
    std::string out = "\"strokes\":[";
    for (size_t s = 0; s < start.size(); ++s) {
        const workbench::stroke_frames& a = start[s];
        out += s > 0 ? ",{" : "{";
        // The list of sources may be shorter than the strokes; the rest get an empty source.
        const std::string source =
            s < input.stroke_sources.size() ? input.stroke_sources[s] : std::string();
        out += "\"source\":" + json_string(source) + ",";
        out +=
            "\"start\":" + json_string(workbench::stroke_summary(a, input.settings, density)) + ",";
        // Each quantity is written as a column of its own, in frame order, so that one index picks
        // the same frame in all of them. Times keep three decimals, coordinates two.
        json_frames(
            out, "t", a, [](const workbench::frame_point& p) { return p.t_ms; }, 3);
        out += ',';
        json_frames(
            out, "rx", a, [](const workbench::frame_point& p) { return p.raw.x; }, 2);
        out += ',';
        json_frames(
            out, "ry", a, [](const workbench::frame_point& p) { return p.raw.y; }, 2);
        out += ',';
        json_frames(
            out, "sx", a, [](const workbench::frame_point& p) { return p.output.x; }, 2);
        out += ',';
        json_frames(
            out, "sy", a, [](const workbench::frame_point& p) { return p.output.y; }, 2);
        // The raw coordinates are the same in both runs; the best's output
        // is drawn over the start's frame by frame.
        if (s < best.size() && best[s].size() == a.size()) {
            // The best's columns carry no times of their own and lean on the start's, which is why
            // the frame counts must be equal. A stroke that fails the test is still written, just
            // without the best's keys.
            const workbench::stroke_frames& b = best[s];
            out +=
                ",\"best\":" + json_string(workbench::stroke_summary(b, input.settings, density)) +
                ",";
            json_frames(
                out, "bx", b, [](const workbench::frame_point& p) { return p.output.x; }, 2);
            out += ',';
            json_frames(
                out, "by", b, [](const workbench::frame_point& p) { return p.output.y; }, 2);
        }
        out += '}';
    }
    return out + "]";
}

// The held-out curve: "curve":{"records":[...],"lines":[...],"chosen":k},
// or null without a point.
std::string curve_json(const held_out_curve& curve) {
    // curve_html makes the same test, so a null curve goes with a page that has no curve
    // container.
    if (curve.records.empty()) {
        return "\"curve\":null";
    }
    std::string out = "\"curve\":{\"records\":";
    workbench::json_list(
        out, curve.records.size(), [&](size_t i) { return curve.records[i]; }, 0);
    out += ",\"lines\":[";
    for (size_t k = 0; k < curve.lines.size(); ++k) {
        const curve_line& line = curve.lines[k];
        out += k > 0 ? ",{" : "{";
        out += "\"label\":" + json_string(line.label) + ",\"unit\":" + json_string(line.unit);
        // The std::string is needed because two character pointers cannot be added.
        out += std::string(",\"held\":") + (line.held_out ? "true" : "false") + ",\"values\":";
        workbench::json_list(
            out, line.values.size(), [&](size_t i) { return line.values[i]; }, 4);
        out += '}';
    }
    return out + "],\"chosen\":" + std::to_string(curve.chosen) + "}";
}

// The held-out section: the curve's charts and its table, or why there is
// no curve.
std::string curve_html(const report_input& input) {
    std::string page = "<h2>Held out</h2>\n";
    if (input.curve.records.empty()) {
        return page +
               "<p class=\"empty\" id=\"no-curve\">No held-out curve to draw: the search was "
               "given no recordings to hold out (--holdout FILES), so every record was judged "
               "on the recordings it searched, and nothing here shows whether the choice "
               "carries over to recordings it did not see.</p>\n";
    }
    page +=
        "<p class=\"hint\">each new best of the search as it was found, measured on the "
        "recordings searched (dashed) and on those held out (solid); the chosen record is "
        "the one best held out (the green line)</p>\n";
    page += "<div id=\"curve\" class=\"curves\"></div>\n";
    // The table is optional even when there is a curve; without its text the charts stand alone.
    if (!input.curve_text.empty()) {
        page += "<details><summary>the curve's table</summary><pre class=\"levels\">" +
                workbench::html_escape(input.curve_text) + "</pre></details>\n";
    }
    return page;
}

}  // namespace

std::string report_page(const report_input& input) {
    const search_outcome& outcome = *input.outcome;
    std::vector<long> point_of_trial;
    std::string data = "{\"title\":" + json_string(input.title) + ",";
    // This call has to come before the next three entries: it fills point_of_trial, which they
    // index.
    data += points_json(input, point_of_trial) + ",";
    // Gives -1 when the start has no point. input.start and outcome.best are used as indexes
    // unchecked, so both must lie within the trials.
    data += "\"start\":" + std::to_string(point_of_trial[input.start]) + ",";
    data += "\"best\":" + std::to_string(point_of_trial[outcome.best]) + ",";
    // The sign is tested before the cast, since a negative number would turn into a huge index.
    // With best 3, a searched_best of 7 is marked separately, while 3 or -1 gives -1, because
    // there is no second record to show.
    const bool other_best = input.searched_best >= 0 &&
                            static_cast<size_t>(input.searched_best) < outcome.trials.size() &&
                            static_cast<size_t>(input.searched_best) != outcome.best;
    data += "\"searched_best\":" +
            std::to_string(other_best ? point_of_trial[input.searched_best] : -1) + ",";
    data += curve_json(input.curve) + ",";
    data += "\"target\":" + (input.has_target ? json_number(input.jitter_target, 4) : "null") + ",";
    // What the points' two figures are: jitter and |lag| on the recordings,
    // or rest distance and added lag against the truth.
    const bool truth = outcome.goal.kind == objective_kind::truth;
    // The labels follow the same test of the goal as points_json, in the order of a point's two
    // numbers.
    data += std::string("\"axes\":") +
            (truth ? "[\"RMS distance from the resting finger (mm)\",\"added lag (ms)\"]"
                   : "[\"jitter, output / raw\",\"|lag| (ms)\"]") +
            ",";
    // The order matters to a reader of the data: the start's record first, the best's second.
    data += "\"records\":[" + json_string(params_text(outcome.trials[input.start].record)) + "," +
            json_string(params_text(outcome.trials[outcome.best].record)) + "],";
    data += strokes_json(input) + "}";

    std::string page = workbench::page_start(input.title, {input.subtitle, input.objective},
                                             workbench::assets::tune_css);
    page += "<h2>Trade-off of the records tried</h2>\n";
    page += outcome.goal.kind == objective_kind::truth
                ? "<p class=\"hint\">each dot a record, on simulated strokes against their true "
                  "path: the output's RMS distance from the resting finger (mm) against the lag "
                  "it adds in movement (ms); drag to zoom, double-click to zoom out</p>\n"
                : "<p class=\"hint\">each dot a record: jitter on still stretches (output / raw) "
                  "against |lag| in steady movement; drag to zoom, double-click to zoom out</p>\n";
    bool any_point = false;
    for (const trial& t : outcome.trials) {
        any_point = any_point || t.figures.jitter.ratio_defined ||
                    (outcome.goal.kind == objective_kind::truth && t.figures.truth.measured);
    }
    if (!any_point) {
        // The reason is drawn from the start's jitter figures alone, standing for the records as a
        // whole.
        const std::string why =
            jitter_missing_reason(outcome.trials[input.start].figures.jitter, input.settings);
        page +=
            "<p class=\"verdict\" id=\"nothing-to-draw\">Nothing to draw. No record tried "
            "has a jitter figure: " +
            workbench::html_escape(why) +
            ". The records are ranked by the figures that were measured; a recording of a "
            "finger at rest gives the plot its points.</p>\n";
    }
    // The container is written even when there is nothing to draw, below the message that says so.
    page += "<div id=\"tradeoff\" class=\"chart tradeoff\"></div>\n";
    const trial& best = outcome.trials[outcome.best];
    if (input.has_target && !best.rating.feasible && best.figures.jitter.ratio_defined) {
        page += "<p class=\"verdict\">No record tried keeps the jitter within " +
                workbench::fixed(input.jitter_target, 2) + " of raw: the least jitter found is " +
                workbench::fixed(best.figures.jitter.ratio, 3) + ", the best's.</p>\n";
    }
    // These texts are escaped because they land in markup, while the same record texts went into
    // the data through json_string.
    page += "<table class=\"records\"><tr><th>start</th><td>" +
            workbench::html_escape(params_text(outcome.trials[input.start].record)) +
            "</td></tr><tr><th>best</th><td>" +
            workbench::html_escape(params_text(outcome.trials[outcome.best].record)) +
            "</td></tr><tr><th>tuning line</th><td>" +
            workbench::html_escape(para_line(outcome.trials[outcome.best].record)) +
            "</td></tr></table>\n";
    page += "<details><summary>the records of the front</summary><pre class=\"levels\">" +
            workbench::html_escape(input.front_text) + "</pre></details>\n";
    page += curve_html(input);
    page += "<h2>Level by level</h2>\n<pre class=\"levels\">" +
            workbench::html_escape(input.level_text) + "</pre>\n";
    page += "<h2>Strokes: start and best</h2>\n";
    page += workbench::stroke_switch_html();
    page += "<div id=\"stroke-view\"></div>\n";
    page += "<h2>Figures</h2>\n" + workbench::figures_html(input.figures, false);
    // The data is not HTML-escaped, as browsers do not decode entities inside a script element and
    // the JSON would no longer parse. It stands before the page's end, which is given the script,
    // so the element already exists when that script runs.
    page += "<script id=\"tune-data\" type=\"application/json\">" + data + "</script>\n";
    page += workbench::page_end(workbench::assets::tune_js);
    return page;
}

}  // namespace tune
