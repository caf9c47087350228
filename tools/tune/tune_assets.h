// The tuning report's own script and style, embedded at build time; the
// charting library and the workbench page's style come from the workbench.
#ifndef QUILLON_TUNE_TUNE_ASSETS_H
#define QUILLON_TUNE_TUNE_ASSETS_H

namespace workbench {
namespace assets {

extern const char tune_js[];  // draws the trade-off and the strokes from the page's data
extern const char tune_css[];

}  // namespace assets
}  // namespace workbench

#endif
