// The search over device records: a pattern search on the weight rows and
// the thresholds, seeded from the starting record.
//
// Each weight row moves on the integer simplex the start-up accepts (four
// percentages, none negative, summing to 100): a move takes a step of
// percent from one weight of a row and gives it to another. The thresholds
// move along a grid of speeds, staying strictly ascending. Every move from
// the current record at the current step is measured at once (the moves are
// independent, so they run in parallel); the best that improves becomes the
// current record, and when none does the step shrinks (20, 10, 5, 2, 1
// percent, down to the settings' finest). At the finest step the current
// record is a local optimum:
// the search goes on from the best record found, shaken by random moves
// from a generator with a fixed seed. The same seed and the same number of
// records give the same search; a time budget cuts it wherever the time
// runs out. Records that the start-up would refuse are never tried.
#ifndef QUILLON_TUNE_SEARCH_H
#define QUILLON_TUNE_SEARCH_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tune/evaluation.h"
#include "tune/objective.h"
#include "tune/record.h"

namespace tune {

struct search_settings {
    uint64_t seed = 1;
    long max_records = 0;     // records measured, the start included; 0: no limit
    int64_t deadline_ns = 0;  // monotonic clock; 0: none
    bool search_density = false;
    // The smallest step, in percent, a descent takes before it leaves its
    // local optimum with a random shake: one of 20, 10, 5, 2, 1. On noisy
    // figures (the truth objective's few simulated strokes) the finer
    // steps change them by less than the strokes' own spread and only fit
    // the strokes searched; the records they would cost go to more descents.
    int finest_step = 1;
};

struct trial {
    device_record record;
    candidate_figures figures;
    score rating;
};

struct search_outcome {
    objective goal;  // the objective ranked by: the truth objective's with the start's bounds
    std::vector<trial> trials;  // in the order measured; the start first
    size_t best = 0;            // index into trials
    size_t restarts = 0;        // local optima left by a random shake
    bool out_of_time = false;
    bool out_of_records = false;
    bool exhausted = false;      // no record left to try near any optimum
    bool stopped_early = false;  // the improvement hook ended the search
};

// Measures records; for each, the figures or nothing when the deadline
// passed before it was measured. False with a message on a failure.
using measure_fn =
    std::function<bool(const std::vector<device_record>&,
                       std::vector<std::optional<candidate_figures>>&, std::string& error)>;

// Called whenever the best record changes (the start's measurement first),
// once the round that found it is in: `stop` set ends the search there.
// False with a message on a failure.
using improvement_fn = std::function<bool(const search_outcome&, bool& stop, std::string& error)>;

bool run_search(const device_record& start, const objective& goal, const search_settings& settings,
                const measure_fn& measure, search_outcome& outcome, std::string& error,
                const std::function<void(const search_outcome&)>& progress = {},
                const improvement_fn& improved = {});

// The speeds the thresholds move along, cm/s, ascending.
const std::vector<int32_t>& threshold_grid();

// The record the search starts from: each weight row projected onto the
// non-negative integer simplex (negative weights become 0, the rest scaled
// to 100 with the largest remainders rounded up), the thresholds made
// strictly ascending when they are not.
device_record seed_of(const device_record& start);

// The moves of one step from `r`: every transfer of `step` percent (or what
// a weight holds, when less) between two weights of a row, every threshold
// moved up or down the grid, and with `with_density` the density up and
// down by `step` percent. Only records the start-up takes in full.
std::vector<device_record> moves(const device_record& r, int step, bool with_density);

}  // namespace tune

#endif
