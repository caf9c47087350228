// A replayed run handed from the process that replayed it to the one that
// computes the figures: written to a file and read back. Strokes are
// written as each closes, so the replaying process holds only the open
// one; the counts of the whole stream follow them. Both ends are the same
// program, so the form needs no versioning.
#ifndef QUILLON_WORKBENCH_RUN_CODEC_H
#define QUILLON_WORKBENCH_RUN_CODEC_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "figures.h"
#include "model.h"

namespace workbench {

// The run's label and pixel density first, then each stroke, then the
// counts and flags of `totals` (whose strokes are not written).
bool write_run_start(std::FILE* file, const std::string& label, double pixel_density);
bool write_stroke(std::FILE* file, const stroke& s);
bool write_run_end(std::FILE* file, const run& totals);

// A hand-over file read one stroke at a time, as often as the figures need.
class run_file : public stroke_source {
public:
    // Reads the label, the pixel density and, skipping the strokes, the
    // counts at the end. False when the file holds something else.
    bool open(std::FILE* file);
    // The run without its strokes.
    const run& totals() const { return totals_; }

    bool restart() override;
    bool next(stroke& s) override;
    bool failed() const override { return failed_; }

private:
    std::FILE* file_ = nullptr;
    int64_t first_stroke_ = 0;  // file offset
    run totals_;
    bool failed_ = false;
    bool at_end_ = false;
    std::vector<unsigned char> bytes_;
};

// All three in one.
bool write_run(std::FILE* file, const run& r);
// False when the file ends early or holds something else.
bool read_run(std::FILE* file, run& r);

}  // namespace workbench

#endif
