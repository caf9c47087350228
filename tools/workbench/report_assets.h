// The report page's scripts and styles, embedded at build time: the
// charting library from the npm registry and the page's own script.
#ifndef QUILLON_WORKBENCH_REPORT_ASSETS_H
#define QUILLON_WORKBENCH_REPORT_ASSETS_H

namespace workbench {
namespace assets {

extern const char uplot_js[];  // uPlot, minified
extern const char uplot_css[];
extern const char uplot_license[];  // its licence, written into each page
extern const char common_js[];      // what the report pages' own scripts share
extern const char report_js[];      // draws the strokes from the page's data
extern const char report_css[];

}  // namespace assets
}  // namespace workbench

#endif
