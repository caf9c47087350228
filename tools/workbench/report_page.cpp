#include "report_page.h"

#include <algorithm>

#include "figures.h"
#include "page_text.h"
#include "report_assets.h"

namespace workbench {
namespace {

// The stride that draws a stroke of `frames` frames in at most `cap`
// points, its last frame among them.
size_t stride_for(size_t frames, size_t cap) {
    // ceil((frames - 1) / (cap - 1)): points at 0, k, 2k, ... and the last.
    return (frames - 1 + cap - 2) / (cap - 1);
}

size_t drawn_frames_count(size_t frames, size_t cap) {
    const size_t stride = stride_for(frames, cap);
    const size_t points = (frames - 1) / stride + 1;
    return (frames - 1) % stride == 0 ? points : points + 1;
}

// The frames of a stroke the page draws: all of them for a stride of 1.
std::vector<size_t> drawn_frames(size_t frames, size_t stride) {
    std::vector<size_t> drawn;
    for (size_t i = 0; i < frames; i += stride) {
        drawn.push_back(i);
    }
    if (frames > 0 && drawn.back() != frames - 1) {
        drawn.push_back(frames - 1);
    }
    return drawn;
}

// The largest cap on frames per stroke that keeps the page within the
// budget; 0 when every stroke fits whole.
size_t frame_cap(const std::vector<size_t>& stroke_frames_counts, size_t budget) {
    size_t total = 0;
    size_t longest = 0;
    for (size_t n : stroke_frames_counts) {
        total += n;
        longest = std::max(longest, n);
    }
    if (total <= budget) {
        return 0;
    }
    const auto drawn = [&](size_t cap) {
        size_t sum = 0;
        for (size_t n : stroke_frames_counts) {
            if (n <= cap) {
                sum += n;
            } else {
                sum += drawn_frames_count(n, cap);
            }
        }
        return sum;
    };
    size_t low = 2;  // at least the first and the last frame
    size_t high = longest;
    while (low < high) {
        const size_t mid = low + (high - low + 1) / 2;
        if (drawn(mid) <= budget) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

template <typename Pick>
void json_array(std::string& out, const char* name, const stroke_frames& frames,
                const std::vector<size_t>& drawn, Pick pick, int decimals) {
    out += '"';
    out += name;
    out += "\":[";
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += json_number(pick(frames[drawn[i]]), decimals);
    }
    out += ']';
}

std::string stroke_title(const stroke_frames& frames) {
    const double ms = frames.empty() ? 0 : frames.back().t_ms;
    return fixed(ms / 1000.0, 2) + " s, " + std::to_string(frames.size()) + " frames";
}

// The run's strokes one at a time, frames and all; false when they cannot
// be read.
void run_json(std::string& out, const run& r, stroke_source& strokes, size_t cap,
              const figure_settings& settings) {
    out += "{\"label\":" + json_string(r.label) + ",\"strokes\":[";
    stroke one;
    for (size_t s = 0; strokes.next(one); ++s) {
        const stroke_frames f = frames_of(one);
        const size_t stride = cap > 0 && f.size() > cap ? stride_for(f.size(), cap) : 1;
        const std::vector<size_t> drawn = drawn_frames(f.size(), stride);
        std::string title = stroke_title(f);
        if (stride > 1) {
            title += ", drawn from 1 frame in " + std::to_string(stride);
        }
        out += s > 0 ? ",{" : "{";
        out += "\"title\":" + json_string(title) + ",";
        out += "\"summary\":" + json_string(stroke_summary(f, settings, r.pixel_density)) + ",";
        json_array(
            out, "t", f, drawn, [](const frame_point& p) { return p.t_ms; }, 3);
        out += ',';
        json_array(
            out, "rx", f, drawn, [](const frame_point& p) { return p.raw.x; }, 2);
        out += ',';
        json_array(
            out, "ry", f, drawn, [](const frame_point& p) { return p.raw.y; }, 2);
        out += ',';
        json_array(
            out, "ox", f, drawn, [](const frame_point& p) { return p.output.x; }, 2);
        out += ',';
        json_array(
            out, "oy", f, drawn, [](const frame_point& p) { return p.output.y; }, 2);
        if (r.has_prediction_output) {
            out += ',';
            json_array(
                out, "px", f, drawn, [](const frame_point& p) { return p.predicted.x; }, 2);
            out += ',';
            json_array(
                out, "py", f, drawn, [](const frame_point& p) { return p.predicted.y; }, 2);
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
    // The strokes are read twice: for their lengths in frames, which set
    // the cap, then for the page.
    std::vector<held_strokes> held;
    held.reserve(input.runs.size());
    std::vector<stroke_source*> sources = input.strokes;
    if (sources.empty()) {
        for (const run* r : input.runs) {
            held.emplace_back(*r);
        }
        for (held_strokes& h : held) {
            sources.push_back(&h);
        }
    }
    std::vector<size_t> counts;
    stroke one;
    for (stroke_source* source : sources) {
        source->restart();
        while (source->next(one)) {
            counts.push_back(frames_of(one).size());
        }
    }
    const size_t cap = frame_cap(counts, input.max_drawn_frames);
    std::string data = "{\"title\":" + json_string(input.title) + ",\"runs\":[";
    for (size_t r = 0; r < input.runs.size(); ++r) {
        if (r > 0) {
            data += ',';
        }
        sources[r]->restart();
        run_json(data, *input.runs[r], *sources[r], cap, input.settings);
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
    page +=
        "<div id=\"controls\"><button id=\"previous\" type=\"button\">&larr;</button>"
        "<select id=\"stroke\" aria-label=\"stroke\"></select>"
        "<button id=\"next\" type=\"button\">&rarr;</button>"
        "<span class=\"hint\">drag to zoom, double-click to zoom out; "
        "&larr; and &rarr; switch strokes</span></div>\n";
    if (cap > 0) {
        page += "<p class=\"decimated\">Strokes of more than " + std::to_string(cap) +
                " frames are drawn from every k-th frame and their last, as each stroke's "
                "title says, to keep this page small; the figures and the stroke summaries "
                "use every frame.</p>\n";
    }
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
