/*
 * Builds the fixed parts of an HTML page as strings for the caller to join: page_start opens the
 * document and its body, the stroke switch and the figures table go inside, and page_end closes
 * both. Titles, subtitles and table text pass through html_escape. Styles and scripts go in as
 * they stand, so they must not contain the closing tag of the element around them.
 */
#include "workbench/page_writer.h"

#include "workbench/report_assets.h"

namespace workbench {

std::string page_start(const std::string& title, const std::vector<std::string>& subtitles,
                       const char* own_css) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>" + html_escape(title) + "</title>\n";
    page += "<style>\n" + std::string(assets::uplot_css) + "\n</style>\n";
    page += "<style>\n" + std::string(assets::report_css) + "\n</style>\n";
    // The page's own rules come last, so they win over the shared ones of equal specificity.
    if (own_css != nullptr) {
        page += "<style>\n" + std::string(own_css) + "\n</style>\n";
    }
    page += "</head>\n<body>\n";
    page += "<h1>" + html_escape(title) + "</h1>\n";
    for (const std::string& subtitle : subtitles) {
        page += "<p class=\"subtitle\">" + html_escape(subtitle) + "</p>\n";
    }
    return page;
}

std::string stroke_switch_html() {
    return "<div id=\"controls\"><button id=\"previous\" type=\"button\">&larr;</button>"
           "<select id=\"stroke\" aria-label=\"stroke\"></select>"
           "<button id=\"next\" type=\"button\">&rarr;</button>"
           "<span class=\"hint\">drag to zoom, double-click to zoom out; "
           "&larr; and &rarr; switch strokes</span></div>\n";
}

std::string figures_html(const stats_table& table, bool compared) {
    const size_t runs = table.columns.size();
    // Three compared runs give two difference columns, the second and third run each minus the
    // first; a single run gives none.
    const size_t later = compared && runs > 1 ? runs - 1 : 0;  // difference columns
    std::string out = "<table class=\"figures\">\n<thead><tr><th class=\"label\">figure</th>";
    for (const std::string& column : table.columns) {
        out += "<th>" + html_escape(column) + "</th>";
    }
    for (size_t i = 1; i <= later; ++i) {
        out += "<th class=\"difference\">" + html_escape(table.columns[i]) + " &minus; " +
               html_escape(table.columns[0]) + "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    // A section row spans the label, the runs and the differences: 3 + 2 + 1 = 6 for three
    // compared runs.
    const std::string span = std::to_string(runs + later + 1);
    for (const stats_row& row : table.rows) {
        if (row.section) {
            out += "<tr class=\"section\"><td colspan=\"" + span + "\">" + html_escape(row.label) +
                   "</td></tr>\n";
            continue;
        }
        out += "<tr><td class=\"label\">" + html_escape(row.label) + "</td>";
        for (size_t c = 0; c < row.cells.size(); ++c) {
            // A best that is no index into the cells marks nothing.
            const bool best = compared && row.best == static_cast<int>(c);
            out += best ? "<td class=\"value better\" title=\"better\">" : "<td class=\"value\">";
            out += html_escape(row.cells[c]) + (best ? " &#10003;" : "") + "</td>";
        }
        for (size_t i = 1; i <= later; ++i) {
            // Entry i - 1 belongs to column i; a missing one becomes an empty cell, which keeps
            // the row as wide as the head.
            const std::string d = i - 1 < row.differences.size() ? row.differences[i - 1] : "";
            out += "<td class=\"value difference\">" + html_escape(d) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

std::string page_end(const char* own_js) {
    // Browsers do not run a script of type text/plain, so the licence travels in the page as plain
    // data.
    std::string page = "<script type=\"text/plain\" id=\"chart-library-license\">\n" +
                       std::string(assets::uplot_license) + "</script>\n";
    // Scripts run in the order they stand in, so the page's own may rely on the library and the
    // shared script. own_js must not be null.
    page += "<script>\n" + std::string(assets::uplot_js) + "\n</script>\n";
    page += "<script>\n" + std::string(assets::common_js) + "\n</script>\n";
    page += "<script>\n" + std::string(own_js) + "\n</script>\n";
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace workbench
