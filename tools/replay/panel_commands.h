// quillon-replay's panel commands: --fit-panel REC writes a panel model
// fitted to a recording's raw strokes; --simulate MODEL writes a synthetic
// recording of that panel and its true path (tools/panel/).
#ifndef QUILLON_REPLAY_PANEL_COMMANDS_H
#define QUILLON_REPLAY_PANEL_COMMANDS_H

#include "replay/args.h"

namespace replay {

// Each returns the exit status: 0, 1 on a file that cannot be read or
// written, 2 on a command line or a file that cannot be used.
int fit_panel_command(const options& options);
int simulate_command(const options& options);

}  // namespace replay

#endif
