// A replayed run handed from the process that replayed it to the one that
// computes the figures: written to a file and read back, field by field.
// Both ends are the same program, so the form needs no versioning.
#ifndef QUILLON_WORKBENCH_RUN_CODEC_H
#define QUILLON_WORKBENCH_RUN_CODEC_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "model.h"

namespace workbench {

bool write_run(std::FILE* file, const run& r);
// False when the file ends early or holds something else.
bool read_run(std::FILE* file, run& r);

// A handed-over run read back a stroke at a time, from the start again
// when asked: only one stroke is held.
class run_reader : public stroke_reader {
public:
    // Reads the run's counts (into `header`, without strokes) and checks
    // that every stroke reads back; false when one does not.
    bool open(std::FILE* file, run& header);
    uint64_t strokes() const override { return strokes_; }
    // Back to the first stroke.
    bool restart() override;
    // The next stroke; false after the last or when it does not read.
    bool next(stroke& s) override;

private:
    std::FILE* file_ = nullptr;
    long first_ = 0;  // offset of the first stroke
    uint64_t strokes_ = 0;
    uint64_t read_ = 0;
    std::vector<unsigned char> bytes_;
};

}  // namespace workbench

#endif
