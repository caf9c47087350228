#include "report_page.h"

#include "figures.h"
#include "page_text.h"
#include "report_assets.h"

namespace workbench {
namespace {

template <typename Pick>
void json_array(std::string& out, const char* name, const stroke_frames& frames, Pick pick,
                int decimals) {
    out += '"';
    out += name;
    out += "\":[";
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += json_number(pick(frames[i]), decimals);
    }
    out += ']';
}

std::string stroke_title(const stroke_frames& frames) {
    const double ms = frames.empty() ? 0 : frames.back().t_ms;
    return fixed(ms / 1000.0, 2) + " s, " + std::to_string(frames.size()) + " frames";
}

void run_json(std::string& out, const run& r, const figure_settings& settings) {
    out += "{\"label\":" + json_string(r.label) + ",\"strokes\":[";
    const std::vector<stroke_frames> strokes = frames_of(r);
    for (size_t s = 0; s < strokes.size(); ++s) {
        const stroke_frames& f = strokes[s];
        out += s > 0 ? ",{" : "{";
        out += "\"title\":" + json_string(stroke_title(f)) + ",";
        out += "\"engagement\":" + json_string(stroke_engagement_text(r.strokes[s])) + ",";
        out += std::string("\"filtered\":") +
               (r.strokes[s].engagement.filtered > 0 ? "true" : "false") + ",";
        out += "\"summary\":" + json_string(stroke_summary(f, settings, r.pixel_density)) + ",";
        json_array(
            out, "t", f, [](const frame_point& p) { return p.t_ms; }, 3);
        out += ',';
        json_array(
            out, "rx", f, [](const frame_point& p) { return p.raw.x; }, 2);
        out += ',';
        json_array(
            out, "ry", f, [](const frame_point& p) { return p.raw.y; }, 2);
        out += ',';
        json_array(
            out, "ox", f, [](const frame_point& p) { return p.output.x; }, 2);
        out += ',';
        json_array(
            out, "oy", f, [](const frame_point& p) { return p.output.y; }, 2);
        if (r.has_prediction_output) {
            out += ',';
            json_array(
                out, "px", f, [](const frame_point& p) { return p.predicted.x; }, 2);
            out += ',';
            json_array(
                out, "py", f, [](const frame_point& p) { return p.predicted.y; }, 2);
        }
        out += '}';
    }
    out += "]}";
}

std::string figures_html(const stats_table& table) {
    std::string out = "<table class=\"figures\">\n<thead><tr><th class=\"label\">figure</th>";
    for (const std::string& column : table.columns) {
        out += "<th>" + html_escape(column) + "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    const std::string span = std::to_string(table.columns.size() + 1);
    for (const stats_row& row : table.rows) {
        if (row.section) {
            out += "<tr class=\"section\"><td colspan=\"" + span + "\">" + html_escape(row.label) +
                   "</td></tr>\n";
            continue;
        }
        out += "<tr><td class=\"label\">" + html_escape(row.label) + "</td>";
        for (const std::string& cell : row.cells) {
            out += "<td class=\"value\">" + html_escape(cell) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

}  // namespace

std::string stroke_summary(const stroke_frames& frames, const figure_settings& settings,
                           double pixel_density) {
    const std::vector<stroke_frames> one{frames};
    std::string text = stroke_title(frames);
    const jitter_figures j = jitter(one, settings, pixel_density);
    if (j.ratio_defined) {
        text += "; jitter " + fixed(j.output_rms_px, 2) + " px (" + fixed(j.ratio, 2) + " of raw)";
    }
    const lag_figures l = lag(one, settings, pixel_density);
    if (l.frames > 0) {
        text += "; lag " + fixed(l.shift_ms, 1) + " ms, " + fixed(l.trailing_px, 2) + " px";
    }
    const prediction_figures p = prediction_error(one, error_series::output, settings);
    if (p.samples > 0) {
        text += "; prediction error " + fixed(p.distance.mean, 2) + " px mean";
    }
    return text;
}

std::string report_page(const report_input& input) {
    std::string data = "{\"title\":" + json_string(input.title) + ",\"runs\":[";
    for (size_t r = 0; r < input.runs.size(); ++r) {
        if (r > 0) {
            data += ',';
        }
        run_json(data, *input.runs[r], input.settings);
    }
    data += "]}";

    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>" + html_escape(input.title) + "</title>\n";
    page += "<style>\n" + std::string(assets::uplot_css) + "\n</style>\n";
    page += "<style>\n" + std::string(assets::report_css) + "\n</style>\n";
    page += "</head>\n<body>\n";
    page += "<h1>" + html_escape(input.title) + "</h1>\n";
    page += "<p class=\"subtitle\">" + html_escape(input.subtitle) + "</p>\n";
    for (const run* r : input.runs) {
        const std::string banner = left_alone_banner(engagement(*r));
        if (!banner.empty()) {
            page += "<p class=\"banner\">" +
                    html_escape(input.runs.size() > 1 ? r->label + ": " + banner : banner) +
                    "</p>\n";
        }
    }
    page +=
        "<div id=\"controls\"><button id=\"previous\" type=\"button\">&larr;</button>"
        "<select id=\"stroke\" aria-label=\"stroke\"></select>"
        "<button id=\"next\" type=\"button\">&rarr;</button>"
        "<span class=\"hint\">drag to zoom, double-click to zoom out; "
        "&larr; and &rarr; switch strokes</span></div>\n";
    page += "<div id=\"runs\"></div>\n";
    page += "<h2>Figures</h2>\n" + figures_html(input.figures);
    page += "<script id=\"report-data\" type=\"application/json\">" + data + "</script>\n";
    page += "<script type=\"text/plain\" id=\"chart-library-license\">\n" +
            std::string(assets::uplot_license) + "</script>\n";
    page += "<script>\n" + std::string(assets::uplot_js) + "\n</script>\n";
    page += "<script>\n" + std::string(assets::report_js) + "\n</script>\n";
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace workbench
