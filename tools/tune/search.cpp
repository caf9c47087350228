/*
 * Keeps a list of measured trials and a map from record to trial index, and walks through them by
 * index: moves proposes neighbours, measure_new sends the unknown ones to the caller's measure
 * function and rates the results, and the loop in run_search then picks the next current record
 * from the map. The start must be measured first, because trial 0 serves as the fallback and, for
 * the truth objective, as the reference for later scores. Limits, deadline and the hook end the
 * loop through flags in the outcome, while a false return is kept for failures.
 */
#include "tune/search.h"

#include <algorithm>
#include <cstdint>
#include <climits>
#include <map>
#include <random>

#include "tune/pool.h"

namespace tune {
namespace {

// Held in descending order, since the search walks it by index from coarse to fine and shrinks the
// step by adding one.
constexpr int steps[] = {20, 10, 5, 2, 1};
constexpr int all_steps = sizeof steps / sizeof steps[0];
// Rounds of moves in a row that found nothing new to measure: the space
// near every optimum has been measured.
constexpr int idle_rounds_limit = 64;

// Scales a threshold move with the percent step: 20 moves three grid places, 10 and 5 move two, 2
// and 1 move one.
int grid_steps_for(int step) {
    return step >= 20 ? 3 : step >= 5 ? 2 : 1;
}

// Position of `value` on the grid with the value put in when it is not a
// grid speed.
std::vector<int32_t> grid_with(int32_t value) {
    // Works on a copy, so the shared grid stays unchanged. An off-grid value gets its own place
    // between its neighbours: 11 lands between 10 and 12, and one place up or down reaches those.
    std::vector<int32_t> grid = threshold_grid();
    if (!std::binary_search(grid.begin(), grid.end(), value)) {
        grid.insert(std::upper_bound(grid.begin(), grid.end(), value), value);
    }
    return grid;
}

int32_t moved_on_grid(int32_t value, int by) {
    const std::vector<int32_t> grid = grid_with(value);
    const long at = std::lower_bound(grid.begin(), grid.end(), value) - grid.begin();
    // Clamping at the ends means a move past the grid gives back the end value, possibly the value
    // passed in, so callers must expect no change.
    const long to = std::clamp<long>(at + by, 0, static_cast<long>(grid.size()) - 1);
    return grid[static_cast<size_t>(to)];
}

// Takes and gives the same amount, so the row's sum is kept. The caller must limit percent to what
// the source weight holds, or that weight goes negative.
void transfer(device_record& r, int row, int from, int to, int32_t percent) {
    r.weight(row, from) -= percent;
    r.weight(row, to) += percent;
}

// A random shake of every row and threshold of `r`.
device_record shaken(const device_record& r, std::mt19937_64& random, bool with_density) {
    // Draws whole candidates and rejects the unfit ones, as independent threshold shifts can break
    // the ascending order. The number of tries is bounded so that a record with hardly any
    // acceptable neighbour cannot loop forever.
    for (int attempt = 0; attempt < 100; ++attempt) {
        device_record out = r;
        for (int row = 0; row < weight_rows; ++row) {
            for (int n = 0; n < 2; ++n) {
                const int from = static_cast<int>(random() % row_weights);
                // The offset runs from 1 to row_weights - 1, so the target never equals the
                // source. With four weights, source 2 and a draw of 1 give (2 + 1 + 1) % 4 = 0.
                const int to =
                    static_cast<int>((from + 1 + random() % (row_weights - 1)) % row_weights);
                // Reads the weight from the copy being changed, so a second transfer in the same
                // row sees what the first one left.
                const int32_t most = std::min<int32_t>(out.weight(row, from), 30);
                if (most > 0) {
                    transfer(out, row, from, to, 1 + static_cast<int32_t>(random() % most));
                }
            }
        }
        for (int k = 0; k < thresholds; ++k) {
            // Shifts by -2 to 2 grid places, zero included.
            const int by = static_cast<int>(random() % 5) - 2;
            out.threshold(k) = moved_on_grid(out.threshold(k), by);
        }
        if (with_density) {
            const int64_t d = out.density();
            const int64_t span = std::max<int64_t>(1, d / 10);
            // One choice for every value from d - span to d + span: a density of 1000 has span 100
            // and 201 choices, 900 to 1100. The 64-bit arithmetic holds the sum before it is
            // clamped to the range of int32_t.
            const uint64_t choices = 2 * static_cast<uint64_t>(span) + 1;
            out.density() = static_cast<int32_t>(std::clamp<int64_t>(
                d - span + static_cast<int64_t>(random() % choices), 1, INT32_MAX));
        }
        if (fully_accepted(out) && !(out == r)) {
            return out;
        }
    }
    // The unchanged record is a valid answer: the caller finds it already known, measures nothing,
    // and the round counts towards the idle limit if its moves are known too.
    return r;
}

}  // namespace

const std::vector<int32_t>& threshold_grid() {
    // Built once on first use and ascending, which the binary searches in grid_with and
    // moved_on_grid rely on. The spacing widens with speed, from 1 at the bottom to 50 at the top.
    static const std::vector<int32_t> grid = [] {
        std::vector<int32_t> g;
        for (int32_t v = 1; v <= 10; ++v) g.push_back(v);
        for (int32_t v = 12; v <= 30; v += 2) g.push_back(v);
        for (int32_t v = 35; v <= 60; v += 5) g.push_back(v);
        for (int32_t v = 70; v <= 100; v += 10) g.push_back(v);
        for (int32_t v : {120, 150, 200}) g.push_back(v);
        return g;
    }();
    return grid;
}

device_record seed_of(const device_record& start) {
    device_record r = start;
    r.enable() = 1;
    for (int row = 0; row < weight_rows; ++row) {
        int64_t w[row_weights];
        int64_t sum = 0;
        for (int j = 0; j < row_weights; ++j) {
            w[j] = std::max<int64_t>(0, start.weight(row, j));
            sum += w[j];
        }
        // A row without a positive weight has no proportions to keep and would divide by zero
        // below, so it is shared out evenly.
        if (sum == 0) {
            for (int j = 0; j < row_weights; ++j) r.weight(row, j) = 25;
            continue;
        }
        // Largest remainders: floors first, then one more percent to the
        // weights that lost the most, the first of equals first.
        int32_t given = 0;
        int64_t rest[row_weights];
        for (int j = 0; j < row_weights; ++j) {
            // Weights 50, 50, 50, 0 sum to 150 and give floors 33, 33, 33, 0 with equal remainders
            // of 50; the missing percent goes to the first, making 34, 33, 33, 0.
            r.weight(row, j) = static_cast<int32_t>(w[j] * 100 / sum);
            rest[j] = w[j] * 100 % sum;
            given += r.weight(row, j);
        }
        while (given < 100) {
            int most = 0;
            for (int j = 1; j < row_weights; ++j) {
                if (rest[j] > rest[most]) most = j;
            }
            ++r.weight(row, most);
            // Marks the weight as served. The floors fall short by less than row_weights percent,
            // so no weight needs a second one.
            rest[most] = -1;
            ++given;
        }
    }
    // Thresholds that are already accepted stay as they are, even off the grid.
    if (!thresholds_accepted(r)) {
        int32_t t[thresholds];
        for (int k = 0; k < thresholds; ++k) {
            t[k] = std::clamp<int32_t>(r.threshold(k), 1, threshold_grid().back());
        }
        std::sort(t, t + thresholds);
        for (int k = 1; k < thresholds; ++k) {
            // Pushes equal neighbours apart after sorting: 5, 5, 3 becomes 3, 5, 6. The last one
            // may pass the top of the grid this way, which moved_on_grid copes with by inserting
            // the value.
            if (t[k] <= t[k - 1]) t[k] = t[k - 1] + 1;
        }
        for (int k = 0; k < thresholds; ++k) r.threshold(k) = t[k];
    }
    return r;
}

std::vector<device_record> moves(const device_record& r, int step, bool with_density) {
    std::vector<device_record> out;
    for (int row = 0; row < weight_rows; ++row) {
        for (int from = 0; from < row_weights; ++from) {
            // A weight of 3 at step 20 gives away 3 and ends at 0, so no transfer makes a weight
            // negative.
            const int32_t percent = std::min<int32_t>(step, r.weight(row, from));
            if (percent <= 0) {
                continue;
            }
            for (int to = 0; to < row_weights; ++to) {
                if (to != from) {
                    device_record m = r;
                    transfer(m, row, from, to, percent);
                    out.push_back(m);
                }
            }
        }
    }
    const int by = grid_steps_for(step);
    for (int k = 0; k < thresholds; ++k) {
        for (int sign : {-1, 1}) {
            device_record m = r;
            m.threshold(k) = moved_on_grid(r.threshold(k), sign * by);
            // At an end of the grid the clamped move changes nothing, and the record itself is not
            // a move.
            if (!(m == r)) {
                out.push_back(m);
            }
        }
    }
    if (with_density) {
        // In 64 bits: a density near the top of the range moves without
        // overflowing, and no move leaves the range.
        const int64_t delta = std::max<int64_t>(1, int64_t{r.density()} * step / 100);
        // The delta is at least 1, so a small density still moves: 50 at step 1 would otherwise
        // round to a delta of 0.
        for (int sign : {-1, 1}) {
            const int64_t moved = int64_t{r.density()} + sign * delta;
            if (moved >= 1 && moved <= INT32_MAX) {
                device_record m = r;
                m.density() = static_cast<int32_t>(moved);
                out.push_back(m);
            }
        }
    }
    // Filters at the end because a threshold moved on its own can meet or pass its neighbour.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const device_record& m) { return !fully_accepted(m); }),
              out.end());
    return out;
}

bool run_search(const device_record& start, const objective& goal, const search_settings& settings,
                const measure_fn& measure, search_outcome& outcome, std::string& error,
                const std::function<void(const search_outcome&)>& progress,
                const improvement_fn& improved) {
    outcome = search_outcome{};
    // The truth objective's bounds and target are the start's figures: set
    // once the start is measured.
    outcome.goal = goal;
    // A reference, not a copy: the bounds written into outcome.goal after the start is measured
    // then apply to every later score.
    const objective& g = outcome.goal;
    size_t announced = SIZE_MAX;  // the best the hook was last told of
    std::map<device_record, size_t> known;
    std::mt19937_64 random(settings.seed);

    auto out_of_time = [&] {
        return settings.deadline_ns != 0 && now_ns() >= settings.deadline_ns;
    };
    auto room = [&]() -> size_t {
        // SIZE_MAX stands for no limit. The comparison below comes before the subtraction, which
        // would wrap around in unsigned arithmetic.
        if (settings.max_records <= 0) return SIZE_MAX;
        const size_t limit = static_cast<size_t>(settings.max_records);
        return outcome.trials.size() >= limit ? 0 : limit - outcome.trials.size();
    };
    auto update_best = [&](size_t index) {
        if (better(outcome.trials[index].rating, outcome.trials[outcome.best].rating)) {
            outcome.best = index;
        }
    };
    // Measures the records not yet known, as many as the limit leaves room
    // for; false on a failure. Sets the stop flags.
    auto measure_new = [&](const std::vector<device_record>& records) -> bool {
        std::vector<device_record> fresh;
        for (const device_record& r : records) {
            // Also drops duplicates within the batch, so a record neither costs two measurements
            // nor gets two trials.
            if (known.count(r) == 0 && std::find(fresh.begin(), fresh.end(), r) == fresh.end()) {
                fresh.push_back(r);
            }
        }
        if (fresh.size() > room()) {
            // Keeps the front of the batch in the order of the moves: with a limit of 100 and 95
            // trials, 12 fresh records are cut to 5.
            fresh.resize(room());
            outcome.out_of_records = true;
        }
        if (fresh.empty()) {
            return true;
        }
        std::vector<std::optional<candidate_figures>> figures;
        if (!measure(fresh, figures, error)) {
            return false;
        }
        for (size_t i = 0; i < fresh.size(); ++i) {
            // A record without figures stays out of the map and the trials, so indices match
            // measured records only.
            if (!figures[i]) {
                outcome.out_of_time = true;
                continue;
            }
            // The size before the push is the index the new trial gets, so this must come before
            // push_back.
            known.emplace(fresh[i], outcome.trials.size());
            outcome.trials.push_back({fresh[i], *figures[i], score_of(g, *figures[i])});
            update_best(outcome.trials.size() - 1);
        }
        if (room() == 0) {
            outcome.out_of_records = true;
        }
        if (out_of_time()) {
            outcome.out_of_time = true;
        }
        if (progress && !outcome.trials.empty()) {
            progress(outcome);
        }
        // Compares indices once per batch, so several improvements in one round give a single
        // call, for the last best.
        if (improved && !outcome.trials.empty() && outcome.best != announced) {
            announced = outcome.best;
            bool stop = false;
            if (!improved(outcome, stop, error)) {
                return false;
            }
            outcome.stopped_early = outcome.stopped_early || stop;
        }
        return true;
    };
    auto stopped = [&] {
        return outcome.out_of_time || outcome.out_of_records || outcome.stopped_early;
    };

    // The start as given, then the seed when it differs.
    if (!measure_new({start})) {
        return false;
    }
    // The code below reads trial 0, so an empty list cannot go on even though measuring itself did
    // not fail.
    if (outcome.trials.empty()) {
        error = "the time ran out before the starting record was measured";
        return false;
    }
    if (g.kind == objective_kind::truth) {
        outcome.goal.reference = outcome.trials[0].figures.truth;
        outcome.goal.bounded = true;
        // Trial 0 was rated before the bounds existed; it is rated again so that later records
        // compare with it on equal terms.
        outcome.trials[0].rating = score_of(g, outcome.trials[0].figures);
    }
    const device_record seed = seed_of(start);
    if (!stopped() && !measure_new({seed})) {
        return false;
    }
    // Falls back to the start when the seed was not measured, for instance because a limit stopped
    // the search first.
    size_t current = known.count(seed) ? known[seed] : 0;
    int step = 0;
    int idle_rounds = 0;
    // The steps down to the finest (to the first step at or below it).
    int step_count = 1;
    while (step_count < all_steps && steps[step_count - 1] > settings.finest_step) ++step_count;
    while (!stopped()) {
        const std::vector<device_record> around =
            moves(outcome.trials[current].record, steps[step], settings.search_density);
        const size_t before = outcome.trials.size();
        if (!measure_new(around)) {
            return false;
        }
        idle_rounds = outcome.trials.size() == before ? idle_rounds + 1 : 0;
        if (idle_rounds >= idle_rounds_limit) {
            outcome.exhausted = true;
            break;
        }
        // Looks at all measured neighbours, not just the new ones, since a move may lead to a
        // record known from an earlier descent. Those left unmeasured are skipped.
        size_t best_move = current;
        for (const device_record& m : around) {
            const auto found = known.find(m);
            if (found != known.end() &&
                better(outcome.trials[found->second].rating, outcome.trials[best_move].rating)) {
                best_move = found->second;
            }
        }
        if (best_move != current) {
            current = best_move;
        } else if (step + 1 < step_count) {
            ++step;
        } else if (!stopped()) {
            // A local optimum: shake the best record found and go on from there.
            const device_record next =
                shaken(outcome.trials[outcome.best].record, random, settings.search_density);
            ++outcome.restarts;
            if (!measure_new({next})) {
                return false;
            }
            const auto found = known.find(next);
            if (found != known.end()) {
                current = found->second;
            }
            // Resumes at 10 percent rather than 20, or at the only step when the finest is 20.
            step = std::min(1, step_count - 1);
        }
    }
    return true;
}

}  // namespace tune
