// A replayed run handed from the process that replayed it to the one that
// computes the figures: written to a file and read back, field by field.
// Both ends are the same program, so the form needs no versioning.
#ifndef QUILLON_WORKBENCH_RUN_CODEC_H
#define QUILLON_WORKBENCH_RUN_CODEC_H

#include <cstdio>

#include "model.h"

namespace workbench {

bool write_run(std::FILE* file, const run& r);
// False when the file ends early or holds something else.
bool read_run(std::FILE* file, run& r);

}  // namespace workbench

#endif
