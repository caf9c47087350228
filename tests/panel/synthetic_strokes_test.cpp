// The simulated strokes: every kind, the kernel's event order, and a truth
// file that reads back as the true path.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "panel/synthetic_strokes.h"
#include "workbench/truth.h"

namespace {

// A mildly noisy panel reporting about every 8 ms. It sets no density, while the tests below count
// 146 px to the cm, so they depend on the model's default.
panel::panel_model model() {
    panel::panel_model m;
    m.interval_median_ms = 8;
    m.interval_p5_ms = 7.8;
    m.interval_p95_ms = 8.2;
    m.still_x = {1, 0.3};
    m.still_y = {1, 0.3};
    return m;
}

TEST(SyntheticStrokes, EveryKindWithinTheAreaAndTheSeedDecides) {
    const auto strokes = panel::simulate_strokes(model(), 7, {});
    std::map<std::string, int> kinds;
    for (const auto& s : strokes) {
        ++kinds[s.kind];
        ASSERT_EQ(s.truth.size(), s.reports.size());
        for (const auto& t : s.truth) {
            EXPECT_GE(t.x, -1);
            // The area is 7 by 14 cm, which is 1022 by 2044 px, with one pixel of slack on each
            // side. The bounds are for the true path; the noisy reports are not checked against
            // them.
            EXPECT_LE(t.x, 7 * 146 + 1);
            EXPECT_GE(t.y, -1);
            EXPECT_LE(t.y, 14 * 146 + 1);
        }
        EXPECT_GT(s.lift_us, s.reports.back().time_us);
    }
    for (const char* kind : {"hold", "swipe", "line", "curve", "reversal", "fling"}) {
        // Looking up a kind that did not occur inserts it with a count of 0, so a missing kind
        // fails here by its name.
        EXPECT_GT(kinds[kind], 0) << kind;
    }
    // The same seed must give the same recording, character for character. Seed 8 is compared
    // through the truth, so the paths themselves have to differ and not merely the noise on them.
    EXPECT_EQ(panel::getevent_recording(strokes, "a"),
              panel::getevent_recording(panel::simulate_strokes(model(), 7, {}), "a"));
    EXPECT_NE(panel::truth_csv(strokes), panel::truth_csv(panel::simulate_strokes(model(), 8, {})));
}

TEST(SyntheticStrokes, LinesKeepTheirSpeedAndHoldsRestExactly) {
    const auto strokes = panel::simulate_strokes(model(), 2, {});
    int lines = 0;
    for (const auto& s : strokes) {
        const auto& a = s.truth.front();
        const auto& b = s.truth.back();
        // The straight distance between first and last point equals the path length for a line.
        // The other kinds don't use the result.
        const double cm = std::hypot(b.x - a.x, b.y - a.y) / 146;
        const double seconds = static_cast<double>(b.time_us - a.time_us) / 1e6;
        if (s.kind == "line") {
            // The counter picks the expected speed, so the lines must be generated in this rising
            // order.
            const double speeds[] = {1, 2, 5, 10, 20, 50, 100};
            // Within one report of the line's end.
            EXPECT_NEAR(cm / seconds, speeds[lines], 0.15 * speeds[lines]);
            ++lines;
        }
        if (s.kind == "hold") {
            // The last 300 ms sit on one point, to the bit.
            for (const auto& t : s.truth) {
                if (b.time_us - t.time_us < 300000) {
                    // Exact equality is intended: code that finds rest by comparing neighbouring
                    // truth points would see movement in a rounding difference.
                    EXPECT_EQ(t.x, b.x);
                    EXPECT_EQ(t.y, b.y);
                }
            }
        }
    }
    EXPECT_EQ(lines, 7);
}

TEST(SyntheticStrokes, KernelOrderAndOnlyChangedAxes) {
    // Without noise the resting finger gives the same position again and again, which is what the
    // recording must leave out.
    panel::panel_model still = model();
    still.still_x = {0, 0};
    still.still_y = {0, 0};
    const auto strokes = panel::simulate_strokes(still, 1, {});
    std::istringstream lines(panel::getevent_recording({strokes[0]}, "one hold"));
    std::vector<std::string> codes;
    std::string line;
    while (std::getline(lines, line)) {
        if (line[0] == '#') {
            continue;
        }
        // Skips the bracketed time stamp in front; what follows is type, code and value. The type
        // is read to get past it and then dropped.
        std::istringstream fields(line.substr(line.find(']') + 1));
        std::string type, code, value;
        fields >> type >> code >> value;
        codes.push_back(code + " " + value);
    }
    // Five entries open the stroke and three close it. Stopping here keeps the fixed indexes and
    // the subtractions from size() below within the vector.
    ASSERT_GE(codes.size(), 8u);
    EXPECT_EQ(codes[0], "ABS_MT_TRACKING_ID 00000000");
    EXPECT_EQ(codes[1], "BTN_TOUCH DOWN");
    // The coordinate depends on the seed, so just the 17 characters of the axis name are compared.
    EXPECT_EQ(codes[2].substr(0, 17), "ABS_MT_POSITION_X");
    EXPECT_EQ(codes[3].substr(0, 17), "ABS_MT_POSITION_Y");
    EXPECT_EQ(codes[4], "SYN_REPORT 00000000");
    // ffffffff is -1 as a 32-bit number, the tracking id that ends a contact. It has to come
    // before the key's release.
    EXPECT_EQ(codes[codes.size() - 3], "ABS_MT_TRACKING_ID ffffffff");
    EXPECT_EQ(codes[codes.size() - 2], "BTN_TOUCH UP");
    // Without noise the hold sends nothing: the last report before the
    // lift is the approach's end, far from the lift itself.
    size_t syn = 0;
    for (const std::string& c : codes) {
        // The comparison adds 1 for a match and 0 otherwise. Had each report been written with its
        // own SYN_REPORT, the count would reach at least the number of reports.
        syn += c.rfind("SYN_REPORT", 0) == 0;
    }
    EXPECT_LT(syn, strokes[0].reports.size());
}

TEST(SyntheticStrokes, TruthFileReadsBackAsTheTruePath) {
    const auto strokes = panel::simulate_strokes(model(), 4, {});
    std::vector<panel::truth_stroke> truth;
    int line = 0;
    std::string error;
    ASSERT_TRUE(panel::read_truth(panel::truth_csv(strokes), truth, line, error)) << line << error;
    ASSERT_EQ(truth.size(), strokes.size());
    for (size_t i = 0; i < truth.size(); ++i) {
        ASSERT_EQ(truth[i].size(), strokes[i].truth.size());
        // Coordinates may lose digits in the text, so they get a small tolerance. The times must
        // survive exactly, apart from the change from microseconds to milliseconds.
        EXPECT_NEAR(truth[i].back().x, strokes[i].truth.back().x, 1e-4);
        EXPECT_DOUBLE_EQ(truth[i].front().t_ms,
                         static_cast<double>(strokes[i].truth.front().time_us) / 1000);
    }
}

TEST(SyntheticStrokes, HumanStrokesResampledToThePanel) {
    const std::string path =
        std::string(QUILLON_STROKES) + "/henze2017/PaintTasks-participant1.txt";
    std::ifstream file(path);
    if (!file) {
        GTEST_SKIP() << "needs the shared human strokes " << path << " (QUILLON_SHARED_DATA)";
    }
    std::stringstream text;
    text << file.rdbuf();
    std::vector<panel::human_path> humans;
    int line = 0;
    std::string error;
    ASSERT_TRUE(panel::read_human_strokes(text.str(), 127.2, 5, humans, line, error)) << error;
    // The argument 5 limits how many strokes are read; the loop at the end of the test expects all
    // five to reach the simulation.
    ASSERT_EQ(humans.size(), 5u);
    const auto strokes = panel::simulate_strokes(model(), 1, humans);
    // Counts the human strokes met so far. They are matched to their source paths by order, with
    // the generated kinds passed over.
    size_t human = 0;
    for (const auto& s : strokes) {
        if (s.kind != "human") {
            continue;
        }
        // Reported every 8 ms (about), however the path was sampled.
        const double span_ms =
            static_cast<double>(s.truth.back().time_us - s.truth.front().time_us) / 1000;
        // n points span n - 1 intervals, hence the subtraction.
        EXPECT_NEAR(span_ms / static_cast<double>(s.truth.size() - 1), 8, 0.3);
        // The last report can fall short of the path's end by up to one interval of about 8 ms.
        EXPECT_NEAR(span_ms, humans[human].back().t_ms, 8.5);
        ++human;
    }
    EXPECT_EQ(human, 5u);
}

TEST(HumanStrokes, RefusedLineNamed) {
    std::vector<panel::human_path> humans;
    int line = 0;
    std::string error;
    EXPECT_FALSE(
        panel::read_human_strokes("1;2;3;4;0.5;0\n1;2;x;4;0.5;2\n", 127.2, 5, humans, line, error));
    EXPECT_EQ(line, 2);
}

}  // namespace
