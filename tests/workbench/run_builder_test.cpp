// Splitting replayed streams into strokes of the first finger, in the
// protocols the recordings use.
#include "run_data/run_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "workbench/figures.h"
#include "workbench/frames.h"
#include "run_data/log_lines.h"
#include "run_data/run_codec.h"

namespace {

// Event types and codes of the Linux input protocol. A code means something only together with its
// type: 57 is TRACKING_ID under ABS, while the key_57 case below sends the same number under KEY.
enum : uint16_t { SYN = 0, KEY = 1, ABS = 3 };
enum : uint16_t {
    REPORT = 0,
    MT_REPORT = 2,
    BTN_TOUCH = 330,
    SLOT = 47,
    X = 53,
    Y = 54,
    TRACKING_ID = 57,
};

// Feeds events at 1 ms steps; the library's value may differ from the input.
struct feeder {
    // Without a writer the builder keeps its strokes in memory and finish() returns them; with
    // one, each stroke goes to the writer's file as it ends.
    explicit feeder(workbench::run_writer* writer = nullptr) : builder("test", 146, writer) {}
    workbench::run_builder builder;
    // Time of the next event. Events alone advance it, log messages do not, so an event's time is
    // its index times 1000 us.
    int64_t t_us = 0;
    // `value` is what the recording holds and `out` what the library made of it; they become a
    // sample's raw and output sides.
    void operator()(uint16_t type, uint16_t code, int32_t value, int32_t out) {
        builder.on_event(t_us, type, code, value, out);
        t_us += 1000;
    }
    void operator()(uint16_t type, uint16_t code, int32_t value) {
        (*this)(type, code, value, value);
    }
    // One position per SYN_REPORT, three events and so 3 ms. Once both axes are known, X and Y
    // each make a sample, so a later frame adds two samples, not one.
    void frame(int32_t x, int32_t y) {
        (*this)(ABS, X, x);
        (*this)(ABS, Y, y);
        (*this)(SYN, REPORT, 0);
    }
};

// Raw x of each frame of the stroke.
std::vector<double> raw_x(const workbench::stroke& s) {
    std::vector<double> xs;
    // frames_of gives one point per frame, so the two samples that an X and a Y event make in one
    // frame show up here as a single x.
    for (const workbench::frame_point& f : workbench::frames_of(s)) {
        xs.push_back(f.raw.x);
    }
    return xs;
}

// The builder makes a sample from each position event of the first finger, as soon as both axes
// are known, and fills the other axis with its last value. BTN_TOUCH, the tracking id and the slot
// together decide what belongs to the stroke.
TEST(RunBuilder, SlotProtocolWithTouchKeyAndASecondFinger) {
    feeder f;
    f(ABS, TRACKING_ID, 0);
    f(ABS, X, 100, 100);
    f(ABS, Y, 200, 200);
    f(KEY, BTN_TOUCH, 1);
    f(SYN, REPORT, 0);
    f(ABS, X, 110, 108);  // the library moved it
    f(ABS, SLOT, 1);      // a second finger: not part of the stroke
    f(ABS, TRACKING_ID, 1);
    f(ABS, X, 900);
    f(ABS, Y, 900);
    f(SYN, REPORT, 0);
    // Slots are sticky: position events belong to the last slot named, so without this the Y below
    // would count for the second finger.
    f(ABS, SLOT, 0);
    f(ABS, Y, 220, 215);
    f(SYN, REPORT, 0);
    // The id and the key both report the lift, in one frame; together they end one stroke.
    f(ABS, TRACKING_ID, -1);
    f(KEY, BTN_TOUCH, 0);
    f(SYN, REPORT, 0);
    const workbench::run r = f.builder.finish();

    EXPECT_EQ(r.events, 17u);
    // The second finger's events count here as well, though they make no sample: X and Y, then X
    // 110, then its X and Y of 900, then Y 220.
    EXPECT_EQ(r.position_events, 6u);
    // Only the events whose two values differ: 110 to 108 and 220 to 215.
    EXPECT_EQ(r.changed_events, 2u);
    ASSERT_EQ(r.strokes.size(), 1u);
    const std::vector<workbench::sample>& s = r.strokes[0].samples;
    // The first X alone has no Y yet: three samples with both axes.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].raw.x, 100);
    EXPECT_EQ(s[0].raw.y, 200);
    EXPECT_EQ(s[1].raw.x, 110);
    EXPECT_EQ(s[1].output.x, 108);
    // No Y came with this X, so Y keeps its last output. The axes are carried separately for raw
    // and output: the next sample has output x 108, not the raw 110.
    EXPECT_EQ(s[1].output.y, 200);
    EXPECT_EQ(s[2].raw.y, 220);
    EXPECT_EQ(s[2].output.x, 108);
    EXPECT_EQ(s[2].output.y, 215);
    // A sample has the time of the event that made it. Here that is the first Y, the third event
    // fed: 2 x 1000 us.
    EXPECT_EQ(s[0].time_us, 2000);
    EXPECT_LT(s[0].frame, s[1].frame);
    EXPECT_LT(s[1].frame, s[2].frame);
}

// This protocol has no slots: each frame lists its contacts anew, SYN_MT_REPORT closes each of
// them, and a lift shows only as a contact that is no longer listed.
TEST(RunBuilder, OlderProtocolEndsAStrokeOnAFrameWithoutTheContact) {
    feeder f;
    // The id comes after the positions, so which contact they belong to is known only once they
    // have been read.
    const auto contact = [&](int32_t x, int32_t y, int32_t id) {
        f(ABS, X, x);
        f(ABS, Y, y);
        f(ABS, TRACKING_ID, id);
        f(SYN, MT_REPORT, 0);
    };
    contact(10, 20, 0);
    f(SYN, REPORT, 0);
    contact(11, 21, 0);
    contact(500, 500, 1);  // a second contact, listed after the first
    f(SYN, REPORT, 0);
    f(SYN, MT_REPORT, 0);  // nothing touches
    f(SYN, REPORT, 0);
    // The same id 0 as before, so it is the empty frame that separates the two strokes and not a
    // change of id.
    contact(30, 40, 0);
    f(SYN, REPORT, 0);
    contact(31, 41, 0);
    f(SYN, REPORT, 0);
    const workbench::run r = f.builder.finish();
    ASSERT_EQ(r.strokes.size(), 2u);
    // The 500 of the second contact must not appear: a frame counts with the contact listed first.
    EXPECT_EQ(raw_x(r.strokes[0]), (std::vector<double>{10, 11}));
    EXPECT_EQ(raw_x(r.strokes[1]), (std::vector<double>{30, 31}));
}

// No frame here is empty, so the change of the first contact's id, from 4 to 5, is the only sign
// that one finger replaced the other.
TEST(RunBuilder, OlderProtocolStartsAgainWhenTheFirstContactChanges) {
    feeder f;
    const auto contact = [&](int32_t x, int32_t id) {
        f(ABS, X, x);
        f(ABS, Y, 0);
        f(ABS, TRACKING_ID, id);
        f(SYN, MT_REPORT, 0);
    };
    contact(10, 4);
    contact(800, 5);
    f(SYN, REPORT, 0);
    contact(800, 5);  // the first finger lifted: the second is listed first now
    f(SYN, REPORT, 0);
    const workbench::run r = f.builder.finish();
    ASSERT_EQ(r.strokes.size(), 2u);
    EXPECT_EQ(raw_x(r.strokes[0]), (std::vector<double>{10}));
    // One value only: the 800 of the first frame was listed second there and stays out, as the new
    // stroke starts with the frame that lists it first.
    EXPECT_EQ(raw_x(r.strokes[1]), (std::vector<double>{800}));
}

// With no BTN_TOUCH in the stream, the tracking id alone bounds the strokes: a value of 0 or more
// starts one and -1 ends it.
TEST(RunBuilder, SlotProtocolWithoutTouchKeyKeepsAnAxisTheFrameLeftOut) {
    feeder f;
    f(ABS, TRACKING_ID, 7);
    f.frame(100, 200);
    f(ABS, TRACKING_ID, -1);
    f(SYN, REPORT, 0);
    f(ABS, TRACKING_ID, 8);
    f(ABS, Y, 250);  // X did not change, so the kernel left it out
    f(SYN, REPORT, 0);
    f(ABS, TRACKING_ID, -1);
    f(SYN, REPORT, 0);
    f(ABS, X, 5);  // no contact: ignored
    f(SYN, REPORT, 0);
    const workbench::run r = f.builder.finish();
    ASSERT_EQ(r.strokes.size(), 2u);
    // X is still known from the stroke before, so the lone Y is enough for a complete sample,
    // (100, 250). Forgetting the axes at a lift would lose this stroke.
    ASSERT_EQ(r.strokes[1].samples.size(), 1u);
    EXPECT_EQ(r.strokes[1].samples[0].raw.x, 100);
    EXPECT_EQ(r.strokes[1].samples[0].raw.y, 250);
}

// With neither id nor touch key, positions alone open a stroke, and finish() closes it. An axis
// that comes a second time stands in for the missing SYN_REPORT.
TEST(RunBuilder, StreamWithoutIdsOrSynReportStillHasStrokesAndFrames) {
    feeder f;
    f(ABS, X, 1);
    f(ABS, Y, 2);
    f(ABS, X, 3);  // a second X: a new frame
    f(ABS, Y, 4);
    const workbench::run r = f.builder.finish();
    ASSERT_EQ(r.strokes.size(), 1u);
    const std::vector<workbench::sample>& s = r.strokes[0].samples;
    // The first Y gives (1, 2); the second X gives (3, 2) in a new frame; the second Y gives (3,
    // 4) in that same frame.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].frame, s[1].frame - 1);
    EXPECT_EQ(s[1].frame, s[2].frame);
}

// Messages come before the event they concern, so the builder holds what they say until the next
// event. The level applies to all samples from its message on, a predicted value to one event.
TEST(RunBuilder, TakesThePredictionLevelAndOutputFromTheLibrarysMessages) {
    feeder f;
    f(KEY, BTN_TOUCH, 1);
    f.frame(10, 10);
    f.builder.on_log("setZephyrLevel latency_custom: 20.000000, zephyr_enable:1, level:2");
    f.builder.on_log("-X:predic after:type:3, code:53, value:31, time:0.005000");
    f.builder.on_log("-X: output:type:3, code:53, value:29, time:0.005000");
    f(ABS, X, 20, 29);
    f(ABS, Y, 20);
    f(SYN, REPORT, 0);
    f.builder.on_log("setZephyrLevel latency_custom: 20.000000, zephyr_enable:0, level:0");
    f.frame(30, 30);
    const workbench::run r = f.builder.finish();
    EXPECT_TRUE(r.has_prediction_output);
    ASSERT_EQ(r.strokes.size(), 1u);
    const std::vector<workbench::sample>& s = r.strokes[0].samples;
    // The first X has no Y yet and makes no sample, so the three frames give 1 + 2 + 2. Index 1 is
    // the X of the second frame, index 3 that of the third.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_FALSE(s[0].prediction_on);
    // The latency a sample has before any level message arrives.
    EXPECT_DOUBLE_EQ(s[0].latency_ms, 30);
    EXPECT_TRUE(s[1].prediction_on);
    EXPECT_DOUBLE_EQ(s[1].latency_ms, 20);
    // The predicted value is from the "predic after" line; the output, 29, is the one the event
    // itself carried.
    EXPECT_EQ(s[1].predicted.x, 31);
    EXPECT_EQ(s[1].output.x, 29);
    EXPECT_EQ(s[2].predicted.y, 20);  // no trace for this Y: its raw value
    EXPECT_FALSE(s[3].prediction_on);
    // The 31 traced earlier was used up by its own event; with no new trace the predicted value is
    // the raw one again.
    EXPECT_EQ(s[3].predicted.x, 30);
}

// Whether the library followed the stroke, told from its own messages
// (each given before the event that causes it, as the library writes it).
TEST(RunBuilder, EngagementComesFromTheLibrarysLifecycleMessages) {
    const auto log = [](feeder& f, const char* text) { f.builder.on_log(text); };
    // The line the library writes about an event before handling it. It only reaches on_log; the
    // event itself must still be fed after it.
    const auto header = [](feeder& f, int type, int code, int value) {
        f.builder.on_log(":type:" + std::to_string(type) + ", code:" + std::to_string(code) +
                         ", value:" + std::to_string(value) + ", time:0.0");
    };
    {  // Filtered until a second finger lands on frame 2 of the stroke.
        feeder f;
        f(ABS, TRACKING_ID, 0);
        f(ABS, X, 100);
        f(ABS, Y, 100);
        log(f, " Down");  // the positions before it in the frame belong to the gesture
        f(KEY, BTN_TOUCH, 1);
        f(SYN, REPORT, 0);
        f.frame(110, 100);
        f(ABS, SLOT, 1);
        header(f, ABS, TRACKING_ID, 1);
        log(f, " multi-touch disable filter");
        f(ABS, TRACKING_ID, 1);
        f(ABS, SLOT, 0);
        f.frame(120, 100);
        f.frame(130, 100);
        const workbench::run r = f.builder.finish();
        ASSERT_EQ(r.strokes.size(), 1u);
        const workbench::stroke_engagement& e = r.strokes[0].engagement;
        EXPECT_EQ(e.filtered, 3u);  // frame 0 (X and Y make one sample) and frame 1
        EXPECT_EQ(e.cause, workbench::idle_cause::further_contact);
        // Frames count from 0 at the start of the stroke. The message came after the SYN_REPORT of
        // frame 1, so it falls in frame 2.
        EXPECT_EQ(e.cause_frame, 2u);
        EXPECT_TRUE(r.strokes[0].samples[0].engaged);
        EXPECT_FALSE(r.strokes[0].samples.back().engaged);
    }
    {  // A tracking id above 0 right after the touch-down: never filtered.
        feeder f;
        log(f, " Down");
        f(KEY, BTN_TOUCH, 1);
        header(f, ABS, TRACKING_ID, 3);
        log(f, " multi-touch disable filter");
        f(ABS, TRACKING_ID, 3);
        f.frame(10, 10);
        f.frame(12, 10);
        header(f, KEY, BTN_TOUCH, 0);
        log(f, " Up");
        f(KEY, BTN_TOUCH, 0);
        const workbench::run r = f.builder.finish();
        ASSERT_EQ(r.strokes.size(), 1u);
        // The filter was switched off before the first position, so no sample was filtered and the
        // cause lies in frame 0. The later " Up" does not replace that cause.
        EXPECT_EQ(r.strokes[0].engagement.filtered, 0u);
        EXPECT_EQ(r.strokes[0].engagement.cause, workbench::idle_cause::further_contact);
        EXPECT_EQ(r.strokes[0].engagement.cause_frame, 0u);
        EXPECT_EQ(workbench::engagement(r).left_alone.at(workbench::idle_cause::further_contact),
                  1u);
    }
    {  // Key code 57 ends the gesture; the next stroke has no touch-down.
        feeder f;
        log(f, " Down");
        f(KEY, BTN_TOUCH, 1);
        f.frame(10, 10);
        // The header names the event behind the " Up" that follows: key code 57 here, where an
        // ordinary lift would name BTN_TOUCH with value 0.
        header(f, KEY, TRACKING_ID, 1);
        log(f, " Up");
        f(KEY, TRACKING_ID, 1);
        f.frame(12, 10);
        const workbench::run r = f.builder.finish();
        // BTN_TOUCH was never released, so for the builder the finger is still down and both
        // frames are one stroke; only the first frame's single sample was filtered.
        ASSERT_EQ(r.strokes.size(), 1u);
        EXPECT_EQ(r.strokes[0].engagement.filtered, 1u);
        EXPECT_EQ(r.strokes[0].engagement.cause, workbench::idle_cause::key_57);
    }
    {  // No BTN_TOUCH anywhere: the library stays idle.
        feeder f;
        // One trace line makes this a traced run. With no message at all, the samples would count
        // as filtered instead.
        log(f, "-X: output:type:3, code:53, value:10, time:0.000000");
        f.frame(10, 10);
        const workbench::run r = f.builder.finish();
        ASSERT_EQ(r.strokes.size(), 1u);
        EXPECT_EQ(r.strokes[0].engagement.cause, workbench::idle_cause::no_touch_key);
        EXPECT_NE(workbench::not_engaged_warning(workbench::engagement(r)).find("no BTN_TOUCH"),
                  std::string::npos);
    }
    {  // A failed start-up: its message is kept.
        feeder f;
        // The reason comes first and the line that says the filter is off second, so the builder
        // has to remember the earlier text to report it.
        log(f, "Couldn't open '/dev/touch' (No such file or directory)");
        log(f, " not  touch filter");
        f(KEY, BTN_TOUCH, 1);
        f.frame(10, 10);
        const workbench::run r = f.builder.finish();
        EXPECT_EQ(r.strokes[0].engagement.cause, workbench::idle_cause::startup_failed);
        EXPECT_EQ(r.startup_failure, "Couldn't open '/dev/touch' (No such file or directory)");
    }
    {  // The older protocol lists a second contact while the library follows.
        feeder f;
        log(f, " Down");
        f(KEY, BTN_TOUCH, 1);
        for (int i = 0; i < 3; ++i) {
            f(ABS, X, 10 + i);
            f(ABS, Y, 10);
            f(SYN, MT_REPORT, 0);
            // The first frame lists one contact and the next two list a second, hence 2 mixed
            // frames. The first contact stays listed first, so the stroke is not split.
            if (i > 0) {
                f(ABS, X, 500);
                f(ABS, Y, 500);
                f(SYN, MT_REPORT, 0);
            }
            f(SYN, REPORT, 0);
        }
        const workbench::run r = f.builder.finish();
        ASSERT_EQ(r.strokes.size(), 1u);
        EXPECT_EQ(r.strokes[0].engagement.mixed_contact_frames, 2u);
        EXPECT_NE(workbench::stroke_engagement_text(r.strokes[0]).find("SYN_MT_REPORT"),
                  std::string::npos);
    }
}

void expect_same_run(const workbench::run& a, const workbench::run& b) {
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.position_events, b.position_events);
    EXPECT_EQ(a.changed_events, b.changed_events);
    EXPECT_EQ(a.has_prediction_output, b.has_prediction_output);
    EXPECT_EQ(a.startup_failure, b.startup_failure);
    // Fatal, as the loops below index both runs by the size of the first. It leaves this helper
    // only; the calling test goes on.
    ASSERT_EQ(a.strokes.size(), b.strokes.size());
    for (size_t k = 0; k < a.strokes.size(); ++k) {
        SCOPED_TRACE(k);
        const workbench::stroke_engagement& e = a.strokes[k].engagement;
        const workbench::stroke_engagement& g = b.strokes[k].engagement;
        EXPECT_EQ(e.filtered, g.filtered);
        EXPECT_EQ(e.predicted, g.predicted);
        EXPECT_EQ(e.cause, g.cause);
        EXPECT_EQ(e.cause_frame, g.cause_frame);
        EXPECT_EQ(e.mixed_contact_frames, g.mixed_contact_frames);
        ASSERT_EQ(a.strokes[k].samples.size(), b.strokes[k].samples.size());
        for (size_t i = 0; i < a.strokes[k].samples.size(); ++i) {
            const workbench::sample& x = a.strokes[k].samples[i];
            const workbench::sample& y = b.strokes[k].samples[i];
            EXPECT_EQ(x.time_us, y.time_us);
            EXPECT_EQ(x.frame, y.frame);
            EXPECT_EQ(x.raw.x, y.raw.x);
            EXPECT_EQ(x.raw.y, y.raw.y);
            EXPECT_EQ(x.output.x, y.output.x);
            EXPECT_EQ(x.output.y, y.output.y);
            EXPECT_EQ(x.predicted.x, y.predicted.x);
            EXPECT_EQ(x.predicted.y, y.predicted.y);
            EXPECT_EQ(x.prediction_on, y.prediction_on);
            // Compared without tolerance: the file has to give back the very same value.
            EXPECT_EQ(x.latency_ms, y.latency_ms);
            EXPECT_EQ(x.engaged, y.engaged);
        }
    }
}

// A builder that hands each stroke to a file as it ends gives, read back,
// the run a builder holding it whole gives; what only the end of the run
// tells (no message at all, no BTN_TOUCH anywhere) is applied on reading.
TEST(RunBuilder, StrokesWrittenAsTheyEndReadBackAsTheWholeRun) {
    const auto log = [](feeder& f, const char* text) { f.builder.on_log(text); };
    // The events are a function so that the same stream can be fed twice, to a builder holding its
    // strokes and to one writing them.
    struct stream_case {
        const char* name;
        std::function<void(feeder&)> events;
    };
    const stream_case cases[] = {
        {"untraced: every sample counts as filtered",
         [](feeder& f) {
             f(KEY, BTN_TOUCH, 1);
             f.frame(10, 10);
             f.frame(12, 11);
             f(KEY, BTN_TOUCH, 0);
             f(SYN, REPORT, 0);
             f(KEY, BTN_TOUCH, 1);
             f.frame(40, 40);
             f(KEY, BTN_TOUCH, 0);
         }},
        {"no BTN_TOUCH: strokes left alone for it",
         [&](feeder& f) {
             log(f, "-X: output:type:3, code:53, value:10, time:0.000000");
             f(ABS, TRACKING_ID, 0);
             f.frame(10, 10);
             f.frame(11, 10);
             f(ABS, TRACKING_ID, -1);
             f(SYN, REPORT, 0);
             f(ABS, TRACKING_ID, 1);
             f.frame(30, 30);
             f(ABS, TRACKING_ID, -1);
             f(SYN, REPORT, 0);
         }},
        {"touch-down late in the frame, a further contact, an open stroke at the end",
         [&](feeder& f) {
             // The positions come before " Down", so the sample they make has to be marked as
             // followed afterwards, when the message arrives.
             f(ABS, TRACKING_ID, 0);
             f(ABS, X, 100);
             f(ABS, Y, 100, 99);
             log(f, " Down");
             f(KEY, BTN_TOUCH, 1);
             f(SYN, REPORT, 0);
             log(f, "-X:predic after:type:3, code:53, value:118, time:0.000000");
             f(ABS, X, 110, 112);
             f(SYN, REPORT, 0);
             log(f, " multi-touch disable filter");
             f(ABS, SLOT, 1);
             f(ABS, TRACKING_ID, 1);
             f(ABS, SLOT, 0);
             f.frame(120, 100);
             // The id ends the stroke before the library's " Up" and the key release arrive, which
             // then must not change the stroke that ended.
             f(ABS, TRACKING_ID, -1);
             log(f, " Up");
             f(KEY, BTN_TOUCH, 0);
             f(SYN, REPORT, 0);
             // Nothing ends this stroke, so finish() has to hand it over too.
             f(ABS, TRACKING_ID, 2);
             f(KEY, BTN_TOUCH, 1);
             f.frame(300, 300);
         }},
        {"older protocol with mixed contacts",
         [&](feeder& f) {
             log(f, " Down");
             f(KEY, BTN_TOUCH, 1);
             for (int i = 0; i < 3; ++i) {
                 f(ABS, X, 10 + i);
                 f(ABS, Y, 10);
                 f(SYN, MT_REPORT, 0);
                 f(ABS, X, 500);
                 f(ABS, Y, 500);
                 f(SYN, MT_REPORT, 0);
                 f(SYN, REPORT, 0);
             }
             f(SYN, REPORT, 0);  // the finger no longer listed: it lifted
             f(ABS, X, 50);
             f(ABS, Y, 50);
             f(SYN, MT_REPORT, 0);
             f(SYN, REPORT, 0);
         }},
    };
    for (const stream_case& c : cases) {
        SCOPED_TRACE(c.name);
        feeder held;
        c.events(held);
        const workbench::run expected = held.builder.finish();
        // With two strokes or more, at least one ends before finish(), which the check of the file
        // position below relies on.
        ASSERT_GE(expected.strokes.size(), 2u);

        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        workbench::run_writer writer;
        // Has to come before the events, since strokes are written while these are fed.
        ASSERT_TRUE(writer.begin(file));
        feeder streamed(&writer);
        c.events(streamed);
        // The strokes that ended are in the file already, not in memory.
        EXPECT_GT(std::ftell(file), 100);
        // Hands over a stroke still open and completes the file; what it returns has no strokes.
        // Without this call the file would not read, as AnUnfinishedRunDoesNotRead shows.
        const workbench::run counts = streamed.builder.finish();
        EXPECT_TRUE(streamed.builder.handed_over());
        EXPECT_TRUE(counts.strokes.empty());
        // Reading starts at the beginning of the file, and C asks for a repositioning between
        // writing and reading the same stream.
        std::rewind(file);
        workbench::run read;
        ASSERT_TRUE(workbench::read_run(file, read));
        expect_same_run(read, expected);

        std::rewind(file);
        workbench::run header;
        workbench::run_reader reader;
        ASSERT_TRUE(reader.open(file, header));
        ASSERT_EQ(reader.strokes(), expected.strokes.size());
        // One stroke reused for each call, so next() must replace what the stroke before left in
        // it.
        workbench::stroke s;
        for (const workbench::stroke& e : expected.strokes) {
            ASSERT_TRUE(reader.next(s));
            // Cause and filtered count can depend on what only the end of the run told, so the
            // reader must correct them stroke by stroke, as read_run does for the whole.
            EXPECT_EQ(s.engagement.cause, e.engagement.cause);
            EXPECT_EQ(s.engagement.filtered, e.engagement.filtered);
        }
        std::fclose(file);
    }
}

// A writer that got a stroke but never the end of its run leaves a file that must be refused, not
// read as a shorter run.
TEST(RunWriter, AnUnfinishedRunDoesNotRead) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    workbench::run_writer writer;
    ASSERT_TRUE(writer.begin(file));
    workbench::stroke s;
    s.samples.resize(3);
    ASSERT_TRUE(writer.add(s));
    // Checked, so that the refusal below comes from the missing end of the run and not from a
    // stroke that never reached the file.
    ASSERT_EQ(std::fflush(file), 0);
    std::rewind(file);
    workbench::run r;
    EXPECT_FALSE(workbench::read_run(file, r));
    std::fclose(file);
}

TEST(LogLines, ReadsOnlyTheirOwnMessages) {
    double latency = 0;
    bool on = true;
    EXPECT_TRUE(workbench::parse_zephyr_level_message(
        "setZephyrLevel latency_custom: 10.000000, zephyr_enable:1, level:-1", latency, on));
    EXPECT_DOUBLE_EQ(latency, 10);
    EXPECT_TRUE(on);
    // The prefix fits but no number follows, so the message is not taken.
    EXPECT_FALSE(
        workbench::parse_zephyr_level_message("setZephyrLevel latency_custom: x", latency, on));
    int axis = -1;
    int32_t value = 0;
    EXPECT_TRUE(workbench::parse_prediction_trace(
        "-Y:predic after:type:3, code:54, value:-12, time:12.000001", axis, value));
    // The axis comes out as 0 for X, code 53, and 1 for Y, code 54.
    EXPECT_EQ(axis, 1);
    EXPECT_EQ(value, -12);
    // The same layout with "before": only the value after the prediction counts.
    EXPECT_FALSE(workbench::parse_prediction_trace(
        "-Y:predic before:type:3, code:54, value:7, time:12.000001", axis, value));
    EXPECT_FALSE(workbench::parse_prediction_trace("-X:predic after:garbage", axis, value));
    // A message longer than any of the library's reads the same, and one
    // cut by a NUL reads no further than it.
    const std::string long_trace =
        "-X:predic after:type:3, code:53, value:412, time:1." + std::string(900, '0');
    EXPECT_TRUE(workbench::parse_prediction_trace(long_trace, axis, value));
    EXPECT_EQ(axis, 0);
    EXPECT_EQ(value, 412);
    const char cut_text[] = "-X:predic after:type:3, code:53\0, value:5,";
    // The explicit length keeps the NUL and the text behind it in the string; built from the
    // pointer alone it would end at the NUL. The value stands behind the NUL, so the trace counts
    // as having none.
    const std::string cut(cut_text, sizeof cut_text - 1);
    EXPECT_FALSE(workbench::parse_prediction_trace(cut, axis, value));
    workbench::lifecycle_fields fields;
    EXPECT_EQ(workbench::parse_lifecycle_message(
                  ":type:1, code:330, value:0, time:7.000001" + std::string(600, ' '), fields),
              workbench::lifecycle_message::event_header);
    EXPECT_EQ(fields.type, 1);
    EXPECT_EQ(fields.code, 330);
}

}  // namespace
