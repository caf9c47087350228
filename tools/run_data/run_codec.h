// A replayed run handed from the process that replayed it to the one that
// computes the figures: written to a file and read back, field by field.
// Both ends are the same program, so the form needs no versioning.
//
// The form lets the replaying process write each stroke as soon as it is
// complete: a header of fixed size (patched at the end with the number of
// strokes, where the run's counts lie and how its strokes are to be
// settled), the strokes, then the run's counts and label.
#ifndef QUILLON_WORKBENCH_RUN_CODEC_H
#define QUILLON_WORKBENCH_RUN_CODEC_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "run_data/model.h"

namespace workbench {

// What only the end of a run tells about its strokes, applied to each
// stroke as it is read back.
struct stroke_settling {
    // No message told the library's state: every sample counts as filtered.
    bool untraced = false;
    // The recording has no BTN_TOUCH: a stroke left alone for want of a
    // touch-down was left alone because no gesture ever begins.
    bool no_touch_key = false;
};
void settle(stroke& s, const stroke_settling& how);

// Writes a run a stroke at a time: begin, add each stroke in order, then
// finish with the run's counts (its strokes, if any, are not written).
class run_writer {
public:
    bool begin(std::FILE* file);
    // `settled`: the end of the run cannot change the stroke (settle()
    // leaves it as it is), so that a reader may take it before the end.
    bool add(const stroke& s, bool settled = false);
    bool finish(const run& counts, const stroke_settling& how);

private:
    std::FILE* file_ = nullptr;
    int64_t base_ = 0;  // offset of the header (an off_t, whose size the build may choose)
    uint64_t strokes_ = 0;
    bool prediction_on_ = false;  // for any sample written
    bool ok_ = false;
    std::vector<unsigned char> bytes_;
};

// The whole run, already settled, in one go.
bool write_run(std::FILE* file, const run& r);
// False when the file ends early or holds something else.
bool read_run(std::FILE* file, run& r);

// A handed-over run read back a stroke at a time, from the start again
// when asked: only one stroke is held.
class run_reader : public stroke_reader {
public:
    // Reads the run's counts (into `header`, without strokes) and checks
    // that the strokes' heads read back and their sizes fill the run; false
    // when they do not.
    bool open(std::FILE* file, run& header);
    uint64_t strokes() const override { return strokes_; }
    // Back to the first stroke.
    bool restart() override;
    // The next stroke; false after the last or when it does not read.
    bool next(stroke& s) override;
    bool seek(uint64_t index) override;
    // Whether the prediction was on for any sample of the run.
    bool prediction_was_on() const { return prediction_on_; }
    const stroke_settling& settling() const { return settling_; }
    // A reader of its own open file of the same run (the file opened again
    // through /proc/self/fd, so that it has its own offset).
    std::unique_ptr<stroke_reader> clone() const override;

private:
    std::FILE* file_ = nullptr;
    int64_t first_ = 0;  // offset of the first stroke
    int64_t at_ = 0;     // of the next stroke: the file may hold other runs read between
    uint64_t strokes_ = 0;
    uint64_t read_ = 0;
    stroke_settling settling_;
    bool prediction_on_ = false;
    std::vector<unsigned char> bytes_;
    std::vector<int64_t> offsets_;  // of each stroke
};

// How a run still being written ended, told by the thread that waits for
// its writer to the readers that follow it.
class run_end {
public:
    // The run was handed over whole, with these strokes. Told by one
    // thread, once: an end already told stays.
    void ended(uint64_t strokes, const stroke_settling& how);
    // It was not: the readers give up.
    void failed();
    // Whether it ended (well or not), without waiting.
    bool over() const { return state_.load(std::memory_order_acquire) != open; }
    // Waits for the end; false when the run failed.
    bool wait(uint64_t& strokes, stroke_settling& how) const;

private:
    enum : int { open, ended_well, ended_badly };
    std::atomic<int> state_{open};
    uint64_t strokes_ = 0;
    stroke_settling how_;
};

// A run read while its writer (another process) still writes it, from the
// header at `at` of a file the reader opens again for itself: each stroke
// is handed out once it is wholly in the file and the end of the run
// cannot change it; strokes() waits for the end.
class following_run_reader : public stroke_reader {
public:
    // Null when the file cannot be opened again.
    static std::unique_ptr<following_run_reader> open(int descriptor, int64_t at,
                                                      std::shared_ptr<const run_end> end);
    ~following_run_reader() override;
    following_run_reader(const following_run_reader&) = delete;
    following_run_reader& operator=(const following_run_reader&) = delete;

    uint64_t strokes() const override;
    bool more(uint64_t read) override;
    bool restart() override;
    bool next(stroke& s) override;
    std::unique_ptr<stroke_reader> clone() const override;

private:
    following_run_reader(int descriptor, int64_t at, std::shared_ptr<const run_end> end);
    // Waits until `size` bytes from `from` are in the file; false when the
    // run ended without them.
    bool wait_for(int64_t from, size_t size) const;
    bool read_at(int64_t from, void* to, size_t size) const;

    int descriptor_;
    int64_t first_;  // offset of the first stroke
    int64_t at_;     // of the next one
    uint64_t read_ = 0;
    std::shared_ptr<const run_end> end_;
    std::vector<unsigned char> bytes_;
};

}  // namespace workbench

#endif
