// The truth objective's choice among the records of the front: the knee on
// the held-out strokes, held to the held-out recordings' own figures.
#include <gtest/gtest.h>

#include "tune/recording_bound.h"
#include "tune/truth_choice.h"

namespace {

// Holds the figures a candidate shows on a held-out recording to those of the start, first as a
// plain comparison and then as a filter on the knee. The comparison returns text naming what is
// exceeded, or an empty string when the candidate is within. The knee tests share a fixture whose
// front lists trial indices, with the truth and recording figures held in the same order as that
// front. choose_knee works on the choice in place, so one test can change a setting, call it again
// and read the new result.
tune::recording_bound_figures on_recording(double jitter, double lag_ms, double overshoot_px) {
    tune::recording_bound_figures f;
    f.jitter_measured = f.lag_measured = f.overshoot_measured = true;
    f.jitter = jitter;
    f.lag_ms = lag_ms;
    f.overshoot_px = overshoot_px;
    return f;
}

TEST(RecordingBound, JitterLagWithinHalfAMillisecondAndOvershoot) {
    const tune::recording_bound_figures start = on_recording(1.156, 0.34, 1.0);
    // The lag of 9 ms is far over the limit, so this case passes only if the cleared flag, and not
    // the number, decides.
    tune::recording_bound_figures no_lag = on_recording(0.9, 9, 0);
    no_lag.lag_measured = false;
    tune::recording_bound_figures start_without_jitter = start;
    start_without_jitter.jitter_measured = false;
    struct bound_case {
        const char* what;
        tune::recording_bound_figures start, f;
        const char* beyond;  // empty: within
    };
    const bound_case cases[] = {
        {"the start's own figures", start, start, ""},
        {"better everywhere", start, on_recording(0.9, 0.1, 0), ""},
        {"lag exactly 0.5 ms above", start, on_recording(0.9, 0.84, 0), ""},
        {"lag more than 0.5 ms above", start, on_recording(0.933, 1.54, 0),
         "lag 1.54 ms above 0.84"},
        {"more jitter", start, on_recording(1.2, 0.34, 1.0), "jitter 1.200 above 1.156"},
        {"more overshoot", start, on_recording(1.0, 0.34, 2.0),
         "lift-off overshoot 2.00 px above 1.00"},
        {"every figure worse", start, on_recording(1.2, 1.0, 1.5),
         "jitter 1.200 above 1.156, lag 1.00 ms above 0.84, lift-off overshoot 1.50 px above "
         "1.00"},
        {"a lag not measured bounds nothing", start, no_lag, ""},
        {"nor a jitter the start has none of", start_without_jitter, on_recording(2, 0.34, 0), ""},
    };
    // The lag limit is the start's 0.34 ms plus 0.5, so 0.84 is still within and 1.54 is not.
    // Jitter and overshoot have no such margin: equal to the start is within, and 1.200 against
    // 1.156 is beyond.
    for (const bound_case& c : cases) {
        EXPECT_EQ(tune::beyond_recording_bound(c.start, c.f), c.beyond) << c.what;
    }
    EXPECT_NE(tune::describe_recording_bound(start_without_jitter)
                  .find("not measured there, so not bounding: jitter\n"),
              std::string::npos);
}

tune::truth_summary on_truth(double rest_mm, double lag_ms) {
    tune::truth_summary t;
    t.measured = true;
    t.rest_rms_mm = rest_mm;
    t.added_lag_ms = lag_ms;
    t.lift_overshoot_mm = t.stop_overshoot_mm = 0.1;
    return t;
}

// The start and two records of the front on a held-out panel and its
// recording: the first is nearer the resting finger on the panel's strokes
// (the knee without the bound) and lags by 1.2 ms more than the start on
// the recording itself.
struct held_out_fixture {
    tune::search_outcome outcome;
    tune::truth_choice choice;
    held_out_fixture() {
        outcome.goal.kind = tune::objective_kind::truth;
        outcome.trials.resize(3);
        // Trial indices in front order, the start (trial 0) last. The held lists below follow
        // these positions, so position 0 describes trial 1.
        choice.front = {1, 2, 0};
        choice.held_start = on_truth(0.236, 5.6);
        choice.held = {on_truth(0.108, 1.1), on_truth(0.160, 0.6), choice.held_start};
        choice.recording_bound = true;
        choice.held_recording_start = on_recording(1.156, 0.34, 0);
        // Position 0 lags 1.54 ms, over the 0.84 allowed. Position 1, at 0.80 ms and jitter 1.0,
        // stays within.
        choice.held_recording = {on_recording(0.933, 1.54, 0), on_recording(1.0, 0.80, 0),
                                 choice.held_recording_start};
    }
};

TEST(TruthChoice, TheHeldOutRecordingsFiguresBoundTheKnee) {
    held_out_fixture f;
    f.choice.recording_bound = false;
    tune::choose_knee(f.outcome, f.choice);
    EXPECT_EQ(f.choice.chosen, 1u) << "the knee on truth alone";

    f.choice.recording_bound = true;
    tune::choose_knee(f.outcome, f.choice);
    EXPECT_EQ(f.choice.chosen, 2u);
    // A position in the front, not a trial: 0 here means trial 1, while chosen holds the trial
    // index itself.
    EXPECT_EQ(f.choice.beyond_recording, std::vector<size_t>{0});
    EXPECT_NE(tune::truth_front_table(f.outcome, f.choice).find("beyond the held-out recordings"),
              std::string::npos);

    // A lag the recording does not give bounds nothing.
    for (tune::recording_bound_figures& r : f.choice.held_recording) r.lag_measured = false;
    f.choice.held_recording_start.lag_measured = false;
    tune::choose_knee(f.outcome, f.choice);
    EXPECT_EQ(f.choice.chosen, 1u);
    // The call before left position 0 in this list, so an empty list also shows that choose_knee
    // starts it afresh.
    EXPECT_TRUE(f.choice.beyond_recording.empty());
}

TEST(TruthChoice, TheStartIsKeptWhenTheBoundRemovesEveryOtherRecord) {
    held_out_fixture f;
    // Jitter 1.3 against the start's 1.156 puts trial 2 beyond as well. With position 0 already
    // out on lag, one of the three records remains, the start.
    f.choice.held_recording[1] = on_recording(1.3, 0.34, 0);
    tune::choose_knee(f.outcome, f.choice);
    EXPECT_EQ(f.choice.chosen, 0u);
    EXPECT_EQ(f.choice.beyond_recording, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(f.choice.kept, 1u);
}

}  // namespace
