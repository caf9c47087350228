// A replayed run handed from the process that replayed it to the one that
// computes the figures: written to a file and read back. Strokes are
// written as each closes, so the replaying process holds only the open
// one; the counts of the whole stream follow them. Both ends are the same
// program, so the form needs no versioning.
#ifndef QUILLON_WORKBENCH_RUN_CODEC_H
#define QUILLON_WORKBENCH_RUN_CODEC_H

#include <cstdio>
#include <string>
#include <vector>

#include "model.h"

namespace workbench {

// The run's label and pixel density first, then each stroke, then the
// counts and flags of `totals` (whose strokes are not written).
bool write_run_start(std::FILE* file, const std::string& label, double pixel_density);
bool write_stroke(std::FILE* file, const stroke& s);
bool write_run_end(std::FILE* file, const run& totals);

// All three in one.
bool write_run(std::FILE* file, const run& r);
// False when the file ends early or holds something else.
bool read_run(std::FILE* file, run& r);

}  // namespace workbench

#endif
