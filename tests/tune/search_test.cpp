// The search on objectives whose optimum is known, measured without the
// library: it must reach the optimum, keep to records the start-up takes in
// full, stop where it is told to, and repeat itself for the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "tune/search.h"

namespace {

using tune::device_record;

// The optimum the search must find. Each row sums to 100 and the thresholds ascend, so the
// start-up would take it in full and the search may reach it. The default record lies 263 away:
// 66, 80 and 60 over the three rows and 57 over the thresholds, a jitter figure of 1.263.
device_record target_record() {
    device_record r = tune::default_record();
    const int32_t rows[3][4] = {{7, 41, 0, 52}, {30, 30, 20, 20}, {0, 0, 0, 100}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.weight(i, j) = rows[i][j];
        }
    }
    r.threshold(0) = 12;
    r.threshold(1) = 35;
    r.threshold(2) = 90;
    return r;
}

// The jitter figure: 1 plus the distance from the target record; `bumps`
// adds local optima, a ripple in the first row's weights.
tune::candidate_figures distance_figures(const device_record& r, bool bumps) {
    const device_record t = target_record();
    double d = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            d += std::abs(r.weight(i, j) - t.weight(i, j));
        }
    }
    for (int k = 0; k < 3; ++k) {
        d += std::abs(r.threshold(k) - t.threshold(k));
    }
    // The ripple adds 6 where a third of the weight, rounded down, is odd. At the target's 7 it
    // adds nothing (7 / 3 = 2), so the optimum stays where it is; but going from 12 to 11 brings
    // the weight 1 nearer and costs 6, which can hold a plain descent.
    if (bumps) {
        d += 6 * ((r.weight(0, 0) / 3) % 2);
    }
    tune::candidate_figures f;
    f.jitter.ratio_defined = true;
    f.jitter.ratio = 1.0 + d / 1000.0;
    return f;
}

// Stands in for the runs of the library and keeps every record asked for, in order, answered or
// not. `asked` is not cleared between calls, so `answer_first` counts over the whole search and
// not per batch.
struct counting_measure {
    bool bumps = false;
    size_t answer_first = SIZE_MAX;  // then nothing: the time ran out
    std::vector<device_record> asked;
    bool operator()(const std::vector<device_record>& records,
                    std::vector<std::optional<tune::candidate_figures>>& figures, std::string&) {
        figures.clear();
        for (const device_record& r : records) {
            if (asked.size() < answer_first) {
                figures.emplace_back(distance_figures(r, bumps));
            } else {
                // An empty slot keeps figures[i] in step with records[i]. Time running out is told
                // this way and not by returning false, which would make run_search fail.
                figures.emplace_back(std::nullopt);
            }
            asked.push_back(r);
        }
        return true;
    }
};

// The weighted form ranks by the ratio itself. Under the jitter target of 0.7, figures that start
// at 1.0 would all fall outside it.
tune::objective jitter_only() {
    tune::objective o;
    o.weighted = true;
    o.jitter_weight = 1;
    return o;
}

// The measure is taken by reference so that the caller can read `asked` afterwards. A
// `max_records` of 0 sets no limit. The check is an EXPECT because gtest's ASSERT cannot be used
// in a function that returns a value.
tune::search_outcome search(counting_measure& measure, long max_records, uint64_t seed = 1) {
    tune::search_settings settings;
    settings.max_records = max_records;
    settings.seed = seed;
    tune::search_outcome outcome;
    std::string error;
    EXPECT_TRUE(tune::run_search(
        tune::default_record(), jitter_only(), settings,
        [&](const auto& r, auto& f, auto& e) { return measure(r, f, e); }, outcome, error))
        << error;
    return outcome;
}

TEST(Search, ReachesAKnownOptimumAndMeasuresOnlyAcceptedRecordsOnce) {
    counting_measure measure;
    const tune::search_outcome outcome = search(measure, 3000);
    EXPECT_EQ(outcome.trials[outcome.best].record, target_record());
    EXPECT_EQ(outcome.trials[0].record, tune::default_record());
    // An insert that finds its record already present returns false, which is how a second
    // measurement of the same record shows.
    std::set<device_record> seen;
    for (const device_record& r : measure.asked) {
        EXPECT_TRUE(tune::fully_accepted(r)) << tune::params_text(r);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) {
                EXPECT_GE(r.weight(i, j), 0) << tune::params_text(r);
            }
        }
        // The settings do not ask for density moves, so each record must keep the default's 146.
        EXPECT_EQ(r.density(), 146);
        EXPECT_TRUE(seen.insert(r).second) << "measured twice: " << tune::params_text(r);
    }
    EXPECT_LE(measure.asked.size(), 3000u);
}

TEST(Search, StopsAtTheLimitOrWhenMeasurementsStopComing) {
    counting_measure limited;
    const tune::search_outcome a = search(limited, 25);
    // The start counts towards the limit: 25 trials are the start and 24 others.
    EXPECT_EQ(a.trials.size(), 25u);
    EXPECT_EQ(limited.asked.size(), 25u);
    EXPECT_TRUE(a.out_of_records);

    counting_measure late;
    late.answer_first = 40;
    // With no limit of records, only the empty slots can end this search. Records asked for but
    // not answered do not become trials, hence exactly 40.
    const tune::search_outcome b = search(late, 0);
    EXPECT_EQ(b.trials.size(), 40u);
    EXPECT_TRUE(b.out_of_time);
}

TEST(Search, TheSameSeedRepeatsTheSearchAcrossLocalOptima) {
    counting_measure first, second, other;
    first.bumps = second.bumps = other.bumps = true;
    const tune::search_outcome a = search(first, 1500, 7);
    const tune::search_outcome b = search(second, 1500, 7);
    const tune::search_outcome c = search(other, 1500, 8);
    // Without a restart the seed might never have come into play, and the comparisons below would
    // show little.
    EXPECT_GT(a.restarts, 0u);
    EXPECT_EQ(first.asked, second.asked);
    EXPECT_NE(first.asked, other.asked);
    EXPECT_EQ(a.best, b.best);
}

// From a start that is the optimum, a descent whose finest step is 5 %
// measures its moves of 20, 10 and 5 % and then shakes: no 2 or 1 % move
// of the start is measured before the shake.
TEST(Search, TheFinestStepEndsTheDescent) {
    // Every record but the start scores 2.0, so no move is ever an improvement and the descent has
    // to go through all its steps from the start itself.
    struct target_is_start {
        std::vector<device_record> asked;
        bool operator()(const std::vector<device_record>& records,
                        std::vector<std::optional<tune::candidate_figures>>& figures,
                        std::string&) {
            figures.clear();
            for (const device_record& r : records) {
                tune::candidate_figures f;
                f.jitter.ratio_defined = true;
                f.jitter.ratio = r == tune::default_record() ? 1.0 : 2.0;
                figures.emplace_back(f);
                asked.push_back(r);
            }
            return true;
        }
    };
    // A set, because two step sizes can give the same record and the search measures each record
    // once; its size is then the number of measurements the descent takes.
    std::set<device_record> descent;
    for (int step : {20, 10, 5}) {
        for (const device_record& m : tune::moves(tune::default_record(), step, false)) {
            descent.insert(m);
        }
    }
    for (int finest : {5, 1}) {
        target_is_start measure;
        tune::search_settings settings;
        settings.finest_step = finest;
        // Room for the start, the whole descent and one record more, which shows what the search
        // does next.
        settings.max_records = static_cast<long>(descent.size()) + 2;
        tune::search_outcome outcome;
        std::string error;
        ASSERT_TRUE(tune::run_search(
            tune::default_record(), jitter_only(), settings,
            [&](const auto& r, auto& f, auto& e) { return measure(r, f, e); }, outcome, error))
            << error;
        // The size must hold before the range below leaves out the first record (the start) and
        // the last (the one after the descent).
        ASSERT_EQ(measure.asked.size(), descent.size() + 2);
        const std::set<device_record> first(measure.asked.begin() + 1, measure.asked.end() - 1);
        // Finest 5: the moves of the three steps, then the shake. Finest 1:
        // the 2 % moves come next, the last record measured is one of them.
        EXPECT_EQ(first, descent) << "finest step " << finest;
        const std::vector<device_record> fine = tune::moves(tune::default_record(), 2, false);
        const bool last_is_fine =
            std::find(fine.begin(), fine.end(), measure.asked.back()) != fine.end();
        EXPECT_EQ(last_is_fine, finest == 1) << "finest step " << finest;
        EXPECT_EQ(outcome.restarts, finest == 5 ? 1u : 0u);
    }
}

TEST(Search, SeedIsTheStartOnTheSimplexWithAscendingThresholds) {
    struct seed_case {
        int32_t row[4];
        int32_t seeded[4];
    };
    // A negative weight counts as 0 and the rest is scaled to 100, even for 150, -50, which
    // already sums to 100. What rounding leaves over goes to the front: 1, 1, 1 gives 33 each and
    // the missing 1 makes the first 34. A row of zeros has no proportions to keep and becomes
    // even.
    const seed_case rows[] = {
        {{150, -50, 0, 0}, {100, 0, 0, 0}},   {{1, 1, 1, 0}, {34, 33, 33, 0}},
        {{0, 0, 0, 0}, {25, 25, 25, 25}},     {{30, 30, 30, 30}, {25, 25, 25, 25}},
        {{10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const seed_case& c : rows) {
        device_record r = tune::default_record();
        for (int j = 0; j < 4; ++j) r.weight(1, j) = c.row[j];
        const device_record s = tune::seed_of(r);
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(s.weight(1, j), c.seeded[j]) << c.row[0] << " " << c.row[1] << " " << j;
        }
    }
    struct threshold_case {
        int32_t given[3];
        int32_t seeded[3];
    };
    // Out of order, the thresholds are sorted; of two equal ones the second goes up by 1; a
    // negative one becomes 1, since the start-up would read -1 as the largest unsigned value and
    // refuse the triple.
    const threshold_case triples[] = {
        {{40, 30, 10}, {10, 30, 40}},
        {{10, 10, 40}, {10, 11, 40}},
        {{-1, 30, 40}, {1, 30, 40}},
    };
    for (const threshold_case& c : triples) {
        device_record r = tune::default_record();
        for (int k = 0; k < 3; ++k) r.threshold(k) = c.given[k];
        const device_record s = tune::seed_of(r);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.threshold(k), c.seeded[k]) << c.given[0] << " " << k;
        }
        EXPECT_TRUE(tune::fully_accepted(s));
    }
}

// Moves from records at the simplex's corners and the grid's ends stay
// within what the start-up takes; the density moves only when asked.
TEST(Search, MovesStayAccepted) {
    // Each row has one weight at 100 and the others at 0, so a move can only take from the one and
    // give to another. Thresholds 1 and 2 leave no value between them.
    device_record corner = tune::default_record();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) corner.weight(i, j) = j == i ? 100 : 0;
    }
    corner.threshold(0) = 1;
    corner.threshold(1) = 2;
    corner.threshold(2) = 200;
    for (const device_record& from : {tune::default_record(), corner}) {
        for (int step : {20, 10, 5, 2, 1}) {
            for (bool density : {false, true}) {
                const std::vector<device_record> around = tune::moves(from, step, density);
                EXPECT_FALSE(around.empty());
                bool density_moved = false;
                for (const device_record& m : around) {
                    EXPECT_TRUE(tune::fully_accepted(m)) << tune::params_text(m);
                    EXPECT_FALSE(m == from);
                    for (int i = 0; i < 3; ++i) {
                        for (int j = 0; j < 4; ++j) EXPECT_GE(m.weight(i, j), 0);
                    }
                    density_moved = density_moved || m.density() != from.density();
                }
                // Checked in both directions: no move changes the density unless asked, and at
                // least one does when asked.
                EXPECT_EQ(density_moved, density);
            }
        }
    }
    // A density at the top of the range moves down by its step, and not up.
    device_record top = tune::default_record();
    top.density() = INT32_MAX;
    bool down = false;
    for (const device_record& m : tune::moves(top, 20, true)) {
        if (m.density() != INT32_MAX) {
            EXPECT_EQ(m.density(), INT32_MAX - int32_t{429496729});
            down = true;
        }
    }
    EXPECT_TRUE(down);
}

}  // namespace
