// What the two report pages share, the workbench's (report_page) and the
// tuning search's (tools/tune/report): the head with the styles, the title
// and subtitles, the stroke switch, the figures table, a stroke's frames as
// JSON arrays, and the scripts at the end (the charting library, its
// licence, the pages' shared script, then the page's own).
#ifndef QUILLON_WORKBENCH_PAGE_WRITER_H
#define QUILLON_WORKBENCH_PAGE_WRITER_H

#include <cstddef>
#include <string>
#include <vector>

#include "workbench/frames.h"
#include "workbench/page_text.h"
#include "workbench/stats_table.h"

namespace workbench {

// From the doctype to the subtitles: the charting library's style, the
// pages' style and, when given, the page's own (`own_css`).
std::string page_start(const std::string& title, const std::vector<std::string>& subtitles,
                       const char* own_css = nullptr);

// The stroke list with its previous and next buttons.
std::string stroke_switch_html();

// The figures; `compared`: for a comparison, a difference column per later
// run (its value minus the first run's) and the better value of each
// compared row marked.
std::string figures_html(const stats_table& table, bool compared);

// The licence, the charting library, the shared script and `own_js`, and
// the end of the page.
std::string page_end(const char* own_js);

// [...] of `count` values, at(i) of each, or of the indices `drawn` lists
// when it lists any.
template <typename At>
void json_list(std::string& out, size_t count, At at, int decimals,
               const std::vector<size_t>& drawn = {}) {
    out += '[';
    const size_t n = drawn.empty() ? count : drawn.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            out += ',';
        }
        out += json_number(at(drawn.empty() ? i : drawn[i]), decimals);
    }
    out += ']';
}

// "name":[...] of one value per frame, `pick` of each (of the frames
// `drawn` lists, when it lists any).
template <typename Pick>
void json_frames(std::string& out, const char* name, const stroke_frames& frames, Pick pick,
                 int decimals, const std::vector<size_t>& drawn = {}) {
    out += '"';
    out += name;
    out += "\":";
    json_list(
        out, frames.size(), [&](size_t i) { return pick(frames[i]); }, decimals, drawn);
}

}  // namespace workbench

#endif
