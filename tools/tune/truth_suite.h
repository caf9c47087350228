// The strokes the truth objective scores on: for each panel model, the
// simulated strokes of one seed (every kind of stroke the simulation
// makes: holds, swipes, lines from 1 to 100 cm/s, curves, reversals,
// flings), written as a getevent recording to an unlinked temporary file
// that the runs read again through /proc/self/fd, with its true path.
#ifndef QUILLON_TUNE_TRUTH_SUITE_H
#define QUILLON_TUNE_TRUTH_SUITE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "panel/panel_model.h"
#include "tune/pool.h"

namespace tune {

class truth_suite {
public:
    truth_suite() = default;
    truth_suite(const truth_suite&) = delete;
    truth_suite& operator=(const truth_suite&) = delete;
    ~truth_suite();

    // One recording per model, from `seed`. False with a message.
    bool simulate(const std::vector<panel::panel_model>& models, uint64_t seed, std::string& error);

    // Recordings that come with their true path (a truth CSV each), scored
    // as they are; `densities` the panels' px/cm.
    bool take(const std::vector<std::string>& recordings, const std::vector<std::string>& truths,
              const std::vector<double>& densities, std::string& error);

    const std::vector<std::string>& recordings() const { return paths_; }
    const std::vector<truth_panel>& panels() const { return panels_; }
    size_t strokes() const { return strokes_; }
    uint64_t seed() const { return seed_; }

private:
    std::vector<std::FILE*> files_;
    std::vector<std::string> paths_;
    std::vector<truth_panel> panels_;
    size_t strokes_ = 0;
    uint64_t seed_ = 0;
};

}  // namespace tune

#endif
