// The record rules the search keeps to, and the forms it writes the best
// record in: a params file and a setQuillonPara line that the replay tool
// reads back into the very tables the start-up installs from the record.
#include <gtest/gtest.h>

#include <climits>

#include "forms/numbers.h"
#include "tune/pool.h"
#include "tune/record.h"
#include "tune/synthetic_recording.h"
#include "forms/tuning_line.h"

namespace {

using tune::device_record;

struct acceptance_case {
    const char* what;
    int32_t enable;
    int32_t row0[4];
    int32_t thresholds[3];
    bool row0_taken;
    bool thresholds_taken;
    bool all_taken;
};

TEST(Record, AcceptedAsTheStartUpAcceptsIt) {
    // clang-format off
    const acceptance_case cases[] = {
        {"the default record", 1, {10, 20, 30, 40}, {10, 30, 40}, true, true, true},
        {"a row summing to 101", 1, {25, 25, 25, 26}, {10, 30, 40}, false, true, false},
        {"negative weights summing to 100", 1, {150, -50, 0, 0}, {10, 30, 40}, true, true, true},
        {"a sum that wraps to 100", 1, {INT32_MAX, INT32_MAX, 2, 100}, {10, 30, 40}, true, true,
         true},
        {"thresholds out of order", 1, {10, 20, 30, 40}, {10, 40, 30}, true, false, false},
        {"two equal thresholds", 1, {10, 20, 30, 40}, {10, 10, 40}, true, false, false},
        {"-1 first, the largest unsigned", 1, {10, 20, 30, 40}, {-1, 30, 40}, true, false, false},
        {"-1 last, the largest unsigned", 1, {10, 20, 30, 40}, {10, 30, -1}, true, true, true},
        {"enable 0", 0, {10, 20, 30, 40}, {10, 30, 40}, true, true, false},
        {"enable 2", 2, {10, 20, 30, 40}, {10, 30, 40}, true, true, false},
    };
    // clang-format on
    for (const acceptance_case& c : cases) {
        device_record r = tune::default_record();
        r.enable() = c.enable;
        for (int j = 0; j < 4; ++j) r.weight(0, j) = c.row0[j];
        for (int k = 0; k < 3; ++k) r.threshold(k) = c.thresholds[k];
        EXPECT_EQ(tune::row_accepted(r, 0), c.row0_taken) << c.what;
        EXPECT_EQ(tune::thresholds_accepted(r), c.thresholds_taken) << c.what;
        EXPECT_EQ(tune::fully_accepted(r), c.all_taken) << c.what;
    }
}

TEST(Record, ParamsTextIsTheDefaultRecordLine) {
    EXPECT_EQ(tune::params_text(tune::default_record()),
              "1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40");
}

// Each percentage written as a fraction reads back as the float the
// start-up computes from it: the percentage in single precision over 100.
TEST(Record, FractionsReadBackAsTheStartUpsWeights) {
    for (int32_t percent = -150; percent <= 250; ++percent) {
        const std::string text = tune::percent_as_fraction(percent);
        float read = 0;
        ASSERT_EQ(replay::parse_float(text, read), replay::number_status::ok) << text;
        EXPECT_EQ(read, static_cast<float>(percent) / 100.0f) << text;
    }
    EXPECT_EQ(tune::percent_as_fraction(5), "0.05");
    EXPECT_EQ(tune::percent_as_fraction(100), "1");
    EXPECT_EQ(tune::percent_as_fraction(-50), "-0.5");
}

device_record sample_record() {
    device_record r = tune::default_record();
    const int32_t rows[3][4] = {{5, 15, 30, 50}, {0, 40, 0, 60}, {25, 25, 25, 25}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.weight(i, j) = rows[i][j];
        }
    }
    r.threshold(0) = 4;
    r.threshold(1) = 20;
    r.threshold(2) = 60;
    return r;
}

TEST(Record, ParaLineParsesAsThreeThresholdsAndTwelveWeights) {
    const device_record r = sample_record();
    const std::string line = tune::para_line(r);
    EXPECT_EQ(line,
              "#! setQuillonPara 3 4 4,20,60 "
              "0.05,0.15,0.3,0.5,0,0.4,0,0.6,0.25,0.25,0.25,0.25");
    replay::tuning_call call;
    std::string error;
    ASSERT_TRUE(replay::parse_tuning_line(line, call, error)) << error;
    EXPECT_EQ(call.kind, replay::tuning_kind::para);
    EXPECT_EQ(call.phase, 3);
    EXPECT_EQ(call.point_count, 4);
    EXPECT_EQ(call.velocity, (std::vector<int32_t>{4, 20, 60}));
    ASSERT_EQ(call.weights.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(call.weights[i], static_cast<float>(r.weight(i / 4, i % 4)) / 100.0f) << i;
    }
}

// A recording with the line after its first event gives, event for event,
// the output of the same recording with the record behind the driver.
TEST(Record, ParaLineTunesTheLibraryAsTheRecordDoes) {
    // Slow, fast and very fast movement, then a finger at rest: every class.
    std::vector<tune_test::frame> frames = tune_test::drag(400, 900, 20, 2, -1);
    for (const auto& part :
         {tune_test::drag(440, 880, 15, 12, 5), tune_test::drag(620, 955, 15, 30, 10),
          tune_test::drag(1070, 1105, 10, -70, 30),
          tune_test::resting_swing(370, 1405, 5, 20, 3)}) {
        frames.insert(frames.end(), part.begin(), part.end());
    }
    const device_record r = sample_record();
    tune_test::scratch dir;
    const std::string plain = dir.file("plain.txt", tune_test::stroke_recording(frames, 8));
    const std::string tuned =
        dir.file("tuned.txt", tune_test::stroke_recording(frames, 8, tune::para_line(r) + "\n"));

    tune::run_pool pool({plain, tuned}, 3);
    std::vector<tune::run_result> runs;
    std::string error;
    ASSERT_TRUE(
        pool.run_all({{r, 0, 0}, {tune::default_record(), 0, 1}, {tune::default_record(), 0, 0}},
                     runs, 0, error))
        << error;
    const auto outputs = [](const workbench::run& run) {
        std::vector<int32_t> values;
        for (const workbench::stroke& s : run.strokes) {
            for (const workbench::sample& p : s.samples) {
                values.push_back(p.output.x);
                values.push_back(p.output.y);
            }
        }
        return values;
    };
    ASSERT_FALSE(outputs(runs[0].run).empty());
    EXPECT_EQ(outputs(runs[1].run), outputs(runs[0].run));
    // The default tables give other values: the comparison can tell.
    EXPECT_NE(outputs(runs[2].run), outputs(runs[0].run));
}

}  // namespace
