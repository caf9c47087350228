// The truth objective's choice and its tables: the front of the records
// tried (RMS distance from the resting finger against added lag, of those
// within the bounds), each of its records measured on strokes the search
// did not see, and the record chosen: the knee of the front those held-out
// figures draw.
#ifndef QUILLON_TUNE_TRUTH_CHOICE_H
#define QUILLON_TUNE_TRUTH_CHOICE_H

#include <cstddef>
#include <string>
#include <vector>

#include "tune/objective.h"
#include "tune/recording_bound.h"
#include "tune/search.h"
#include "tune/truth_score.h"

namespace tune {

// The knee's share: within 5 % of the least rest distance on the front.
constexpr double knee_share = 0.05;

// On the held-out strokes the overshoots may exceed the start's by 10 %.
constexpr double held_overshoot_slack = 0.1;

// The objective on the held-out strokes: bounded by the start's figures
// there, with the overshoots' slack.
objective held_out_goal(const objective& searched, const truth_summary& held_start);

// The trials within the bounds of `o.goal` on the front of rest distance
// against added lag, by ascending rest distance.
std::vector<size_t> truth_front(const search_outcome& o);

// The records the choice is made among: the front, and the start when it
// is not on it (last).
std::vector<size_t> truth_candidates(const search_outcome& o);

struct truth_choice {
    std::vector<size_t> front;        // trials, truth_candidates
    std::vector<truth_summary> held;  // each on the held-out strokes
    truth_summary held_start;         // the start on them
    std::vector<size_t> held_front;   // indices into `front`: the front held out
    size_t chosen = 0;                // a trial
    size_t searched_best = 0;         // the search's own best, a trial
    // With held-out recordings: each record of `front` on the recordings
    // themselves, and the start there, whose figures bound the choice.
    bool recording_bound = false;
    std::vector<recording_bound_figures> held_recording;
    recording_bound_figures held_recording_start;
    std::vector<size_t> beyond_recording;  // indices into `front`: removed by that bound
    size_t kept = 0;  // the records of `front` within every bound, the start among them
};

// The knee of the held-out front of the records in `c.front` (with
// `c.held` and `c.held_start` filled in) within the bounds the start sets
// on the held-out strokes (which the start is within) and, with
// `c.recording_bound`, within the bound the start's figures on the
// held-out recordings set (beyond_recording_bound); `c.beyond_recording`
// gets the records within the first bounds that the second removed.
void choose_knee(const search_outcome& o, truth_choice& c);

// The two records' truth figures on the searched and the held-out strokes.
std::string truth_head_table(const truth_summary& start, const truth_summary& chosen,
                             const truth_summary& held_start, const truth_summary& held_chosen);

// The front with its held-out figures, the start, the search's best, the
// knee chosen and the records beyond the held-out recordings' bound marked.
std::string truth_front_table(const search_outcome& o, const truth_choice& c);

// Each level's mean distance from the finger one latency later, start and
// chosen, against level 0 (no prediction), and the level to set.
std::string latency_level_table(const std::vector<int32_t>& levels,
                                const std::vector<truth_summary>& start,
                                const std::vector<truth_summary>& chosen, double latency_ms);

// The level of least error in `chosen` (0 when none beats level 0).
int32_t level_to_set(const std::vector<int32_t>& levels, const std::vector<truth_summary>& chosen);

}  // namespace tune

#endif
