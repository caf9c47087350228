// quillon-replay's panel commands end to end: a simulated panel's
// recording engages the library, the fit through the replay recovers its
// noise, the figures against the truth agree with a computation of their
// own made here from the replayed events and the truth file, and the
// shared panels' models reproduce their recordings.
#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "panel/json_value.h"
#include "replay/run_tool.h"

namespace {

// The two axes carry different sigmas on purpose of the checks: a fit that swapped x and y would
// give 1.5 where 1.7 to 2.3 is accepted. The density of 146 is also written into compute(), so the
// two must change together.
const char model_text[] =
    "{\"density_px_per_cm\": 146, \"interval_ms\": {\"median\": 8, \"p5\": 7.7, \"p95\": 8.3},\n"
    " \"still_noise_px\": {\"x\": {\"sigma\": 2, \"ar1\": 0.5}, \"y\": {\"sigma\": 1.5, \"ar1\": 0.5}}}\n";

// Looks up a dotted path such as "interval_ms.median". Bad JSON or a missing number is recorded as
// a failure and NaN is returned, which also fails the caller's EXPECT_NEAR or EXPECT_EQ instead of
// crashing the test.
double number_at(const std::string& json, const char* path) {
    panel::json_value doc;
    int line = 0;
    std::string error;
    if (!panel::parse_json(json, doc, line, error)) {
        ADD_FAILURE() << "not JSON: " << error;
        return std::nan("");
    }
    const panel::json_value* v = doc.at(path);
    if (v == nullptr || v->type != panel::json_value::kind::number) {
        ADD_FAILURE() << "no number at " << path;
        return std::nan("");
    }
    return v->number;
}

// A recording and its truth, simulated by the tool.
struct simulation {
    // Both members are paths inside the scratch folder given to simulate(), not the files'
    // contents.
    std::string recording;
    std::string truth;
};

// The tool prints the recording on stdout, which is saved here as sim.txt, and writes the truth
// itself to the --truth-out path. The file names are fixed, so every simulation gets a scratch
// folder of its own.
simulation simulate(tt::scratch& dir, const std::string& model, int seed) {
    const std::string model_path = dir.file("model.json", model);
    const tt::tool_run run =
        tt::run_replay({"--simulate", model_path, "--seed", std::to_string(seed), "--truth-out",
                        dir.path("truth.csv")});
    // EXPECT rather than ASSERT, since gtest's fatal assertions can be used only in functions
    // returning void.
    EXPECT_EQ(run.status, 0) << run.err;
    return {dir.file("sim.txt", run.out), dir.path("truth.csv")};
}

TEST(PanelCommands, SimulatedRecordingEngagesTheLibrary) {
    tt::scratch dir;
    const simulation sim = simulate(dir, model_text, 3);
    const tt::tool_run run = tt::run_replay({"--stats", "--log", "/dev/null", sim.recording});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.err);
    std::string line, filtered;
    // The figures of --stats arrive on stderr among other lines. If none of them matches, filtered
    // stays empty and the check below fails.
    while (std::getline(lines, line)) {
        if (line.find("strokes filtered") != std::string::npos) {
            filtered = line;
        }
    }
    EXPECT_NE(filtered.find("22 of 22"), std::string::npos) << filtered;
}

TEST(PanelCommands, FitThroughTheReplayRecoversTheSimulatedPanel) {
    tt::scratch dir;
    const simulation sim = simulate(dir, model_text, 4);
    const tt::tool_run fit = tt::run_replay({"--fit-panel", sim.recording, "--density", "146"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    EXPECT_EQ(fit.err, "");
    // The sigmas come from a finite random sample, so 15 % is allowed on each: 0.3 of 2 here and
    // 0.225 of 1.5 for y.
    EXPECT_NEAR(number_at(fit.out, "still_noise_px.x.sigma"), 2, 0.3);
    EXPECT_NEAR(number_at(fit.out, "still_noise_px.y.sigma"), 1.5, 0.225);
    EXPECT_NEAR(number_at(fit.out, "interval_ms.median"), 8, 0.5);
    // Compared exactly, because the density is handed over on the command line and not estimated.
    EXPECT_EQ(number_at(fit.out, "density_px_per_cm"), 146);
    // Without --density and without a resolution in the recording: 146, said.
    const tt::tool_run assumed = tt::run_replay({"--fit-panel", sim.recording});
    EXPECT_EQ(assumed.status, 0);
    EXPECT_NE(assumed.err.find("gives no resolution: the model assumes 146 px/cm"),
              std::string::npos)
        << assumed.err;
}

TEST(PanelCommands, StillThresholdFollowsTheNoiseOfTheRecordingOrAModel) {
    // 4 px of noise: a resting finger spans more than the fixed 0.05 cm.
    tt::scratch dir;
    const simulation sim = simulate(
        dir,
        "{\"density_px_per_cm\": 146, \"interval_ms\": {\"median\": 8},"
        " \"still_noise_px\": {\"x\": {\"sigma\": 4, \"ar1\": 0}, \"y\": {\"sigma\": 4, \"ar1\": 0}}}",
        6);
    const tt::tool_run fit = tt::run_replay({"--fit-panel", sim.recording, "--density", "146"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const std::string fitted = dir.file("fitted.json", fit.out);
    // Replays the recording with the extra options and returns how long the jitter figure found
    // the finger at rest, in seconds. Each call writes the same f.json, so the result has to be
    // read before the next call.
    const auto duration = [&](const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--stats-json", dir.path("f.json"), "--log", "/dev/null"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(sim.recording);
        const tt::tool_run run = tt::run_replay(args);
        EXPECT_EQ(run.status, 0) << run.err;
        panel::json_value doc;
        int line = 0;
        std::string error;
        // A fatal assertion cannot be used in a lambda that returns a value, so a parse failure is
        // recorded here without leaving the lambda.
        EXPECT_TRUE(panel::parse_json(tt::read_file(dir.path("f.json")), doc, line, error));
        return doc.find("runs")->items[0].at("figures.jitter.duration_ms")->number / 1000;
    };
    // The holds rest 4.2 s in all: the range fitted to the recording itself
    // and that of its model find them, the fixed 0.05 cm does not.
    EXPECT_LT(duration({"--still-threshold", "0.05"}), 0.5);
    // Half of the 4.2 s, that is 2.1 s, is enough: the check tells the two kinds of threshold
    // apart without depending on where exactly each hold is cut.
    EXPECT_GT(duration({}), 0.5 * 4.2);
    EXPECT_GT(duration({"--panel", fitted}), 0.5 * 4.2);
}

TEST(PanelCommands, DensityFromTheRecordingsResolution) {
    const tt::tool_run fit = tt::run_replay(
        {"--fit-panel", std::string(QUILLON_TOOL_TEST_DATA) + "/touchscreen-swipe.yml"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    // 140 differs from the 146 assumed when a recording gives no resolution, so the fallback
    // cannot pass for a density that was read.
    EXPECT_EQ(number_at(fit.out, "density_px_per_cm"), 140);
    EXPECT_NE(fit.out.find("\"density_source\": \"recording\""), std::string::npos);
}

struct refusal {
    // Becomes part of the gtest test name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;  // "DIR/" is the scratch folder
    // The table expects 2 for a wrong command line or unusable file contents, and 1 for a file
    // that cannot be opened or must not be overwritten.
    int status;
    // A fragment to be found anywhere in stderr, not the whole message.
    const char* message;
};

class PanelCommandRefused : public ::testing::TestWithParam<refusal> {};

TEST_P(PanelCommandRefused, WithItsMessage) {
    tt::scratch dir;
    // The same four files are made for every row, so a row may name any of them. A name not made
    // here, such as none.json, stands for a missing file.
    dir.file("model.json", model_text);
    // The stray brace is on the second line, which is what the "bad.json:2: " in the table checks.
    dir.file("bad.json", "{\"density_px_per_cm\": 146,\n \"interval_ms\": [}\n");
    dir.file("rec.txt", tt::labelled_lines(tt::swipe(20, 9, -4)));
    dir.file("truth.csv", "sec,usec,x,y\n1,0,2,3\n1,0,2,4\n");
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        // "DIR/rec.txt" becomes the scratch path of rec.txt; other arguments pass unchanged.
        args.push_back(a.rfind("DIR/", 0) == 0 ? dir.path(a.substr(4)) : a);
    }
    const tt::tool_run run = tt::run_replay(args);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // Most rows that reach the simulation's options point --truth-out here; a refused command must
    // not leave an output file behind.
    EXPECT_FALSE(tt::file_exists(dir.path("out.csv")));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    CommandLines, PanelCommandRefused,
    ::testing::Values(
        refusal{"simulate_without_truth_out", {"--simulate", "DIR/model.json"}, 2, "--truth-out"},
        refusal{"model_not_json",
                {"--simulate", "DIR/bad.json", "--truth-out", "DIR/out.csv"}, 2, "bad.json:2: "},
        refusal{"seed_not_a_number",
                {"--simulate", "DIR/model.json", "--seed", "x", "--truth-out", "DIR/out.csv"}, 2,
                "--seed"},
        refusal{"model_missing", {"--simulate", "DIR/none.json", "--truth-out", "DIR/out.csv"}, 1,
                "none.json: cannot open"},
        refusal{"fit_missing", {"--fit-panel", "DIR/none.txt"}, 1, "none.txt: cannot open"},
        refusal{"fit_with_input", {"--fit-panel", "DIR/rec.txt", "DIR/rec.txt"}, 2, "no INPUT"},
        refusal{"density_zero", {"--fit-panel", "DIR/rec.txt", "--density", "0"}, 2, "--density"},
        refusal{"truth_time_back",
                {"--stats", "--log", "/dev/null", "--truth", "DIR/truth.csv", "DIR/rec.txt"}, 2,
                "truth.csv:3: the time does not increase"},
        refusal{"truth_without_figures", {"--truth", "DIR/truth.csv", "DIR/rec.txt"}, 2,
                "--truth needs"},
        refusal{"panel_not_json", {"--stats", "--panel", "DIR/bad.json", "DIR/rec.txt"}, 2,
                "bad.json:2: "},
        refusal{"panel_without_figures", {"--panel", "DIR/model.json", "DIR/rec.txt"}, 2,
                "--panel needs"},
        refusal{"truth_out_over_the_model",
                {"--simulate", "DIR/model.json", "--truth-out", "DIR/model.json"}, 1,
                "model.json; not overwriting it"},
        refusal{"export_over_the_truth",
                {"--stats", "--log", "/dev/null", "--export", "DIR/truth.csv", "--truth",
                 "DIR/truth.csv", "DIR/rec.txt"},
                1, "truth.csv; not overwriting it"},
        refusal{"seed_without_simulate", {"--seed", "3", "DIR/rec.txt"}, 2, "go with --simulate"},
        refusal{"density_without_figures", {"--density", "100", "DIR/rec.txt"}, 2,
                "--density needs --stats"},
        refusal{"density_not_a_number", {"--stats", "--density", "wide", "DIR/rec.txt"}, 2,
                "--density needs a number of px/cm above 0"},
        refusal{"density_with_simulate", {"--simulate", "DIR/m.json", "--density", "100"}, 2,
                "--density with --fit-panel or the workbench"},
        refusal{"still_threshold_not_positive", {"--stats", "--still-threshold", "0", "DIR/rec.txt"},
                2, "--still-threshold needs centimetres above 0"},
        refusal{"latency_without_figures", {"--latency", "20", "DIR/rec.txt"}, 2, "--latency needs"},
        refusal{"latency_not_a_number", {"--stats", "--latency", "soon", "DIR/rec.txt"}, 2,
                "--latency needs milliseconds"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- The figures against the truth, computed here from their definitions.

struct frame {
    double t_ms;
    // Pixels, in the same coordinates as the truth: raw from the recording, out from its replay.
    double raw_x, raw_y, out_x, out_y;
};

// The frames of a getevent -lt recording and its replay, line for line:
// one per SYN_REPORT after a position, strokes ending at BTN_TOUCH UP.
std::vector<std::vector<frame>> frames_of(const std::string& input, const std::string& output) {
    const auto events = [](const std::string& text) {
        std::vector<std::string> lines;
        for (const std::string& l : tt::split_lines(text)) {
            // Event lines start with their bracketed time. Dropping the others from both texts
            // lets the two lists be walked by one index.
            if (!l.empty() && l[0] == '[') {
                lines.push_back(l);
            }
        }
        return lines;
    };
    const std::vector<std::string> in = events(input), out = events(output);
    // A difference in length is recorded but does not stop the function; the loop below stops at
    // the shorter list, so neither is read past its end.
    EXPECT_EQ(in.size(), out.size());
    // There is always an open stroke at the back. After the last UP it stays empty, which does no
    // harm in compute(), as it holds no frames.
    std::vector<std::vector<frame>> strokes(1);
    // Kept across reports, because an axis that did not change is not sent again: a report with a
    // new x alone keeps the last y.
    frame f{0, 0, 0, 0, 0};
    bool moved = false;
    for (size_t i = 0; i < in.size() && i < out.size(); ++i) {
        // The time in whole microseconds, as the truth file's.
        long long sec = 0, usec = 0;
        EXPECT_EQ(std::sscanf(in[i].c_str(), "[ %lld.%lld]", &sec, &usec), 2) << in[i];
        // What follows the bracket is read as type, code and value. The event is recognised by the
        // recording's line; from the replay's line the value alone is used.
        std::istringstream a(in[i].substr(in[i].find(']') + 1)),
            b(out[i].substr(out[i].find(']') + 1));
        std::string type, code, value, type2, code2, value2;
        a >> type >> code >> value;
        b >> type2 >> code2 >> value2;
        const auto hex = [](const std::string& v) {
            // The values are printed as 32-bit hexadecimal. Going through int32_t restores the
            // sign: "fffffffe" becomes -2 and not 4294967294.
            return static_cast<double>(static_cast<int32_t>(std::stoul(v, nullptr, 16)));
        };
        if (code == "ABS_MT_POSITION_X") {
            f.raw_x = hex(value);
            f.out_x = hex(value2);
            moved = true;
        } else if (code == "ABS_MT_POSITION_Y") {
            f.raw_y = hex(value);
            f.out_y = hex(value2);
            moved = true;
        } else if (code == "SYN_REPORT" && moved) {
            // Adding in whole microseconds before the one division gives the same double here and
            // in truth_of() for the same instant, as in 12 s 345678 us, which is 12345.678 ms.
            f.t_ms = static_cast<double>(sec * 1000000 + usec) / 1000;
            strokes.back().push_back(f);
            // A report without a new position, such as one that carries just a touch change, then
            // adds no frame.
            moved = false;
        } else if (code == "BTN_TOUCH" && value == "UP") {
            strokes.emplace_back();
        }
    }
    return strokes;
}

struct truth_row {
    double t_ms, x, y;
};

// Reads the truth CSV: a header, then rows of sec, usec, x, y, with a blank line between strokes.
// No stroke in the result is empty, which compute() relies on when it takes the first and last row
// of each.
std::vector<std::vector<truth_row>> truth_of(const std::string& text) {
    std::vector<std::vector<truth_row>> strokes(1);
    bool header = true;
    for (const std::string& line : tt::split_lines(text)) {
        if (header) {
            header = false;
            continue;
        }
        if (line.empty()) {
            // Several blank lines in a row open one new stroke, not several.
            if (!strokes.back().empty()) {
                strokes.emplace_back();
            }
            continue;
        }
        long long sec = 0, usec = 0;
        double x = 0, y = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "%lld,%lld,%lf,%lf", &sec, &usec, &x, &y), 4);
        strokes.back().push_back({static_cast<double>(sec * 1000000 + usec) / 1000, x, y});
    }
    // A blank line at the end of the file, or a file without rows, leaves an empty stroke at the
    // back.
    if (strokes.back().empty()) {
        strokes.pop_back();
    }
    return strokes;
}

// Linear between the samples, held at the ends.
void true_point(const std::vector<truth_row>& s, double t, double& x, double& y) {
    // The stroke must have at least one row.
    if (t <= s.front().t_ms) {
        x = s.front().x;
        y = s.front().y;
        return;
    }
    for (size_t i = 1; i < s.size(); ++i) {
        // The first later sample is taken, so the one before is at or before t and the divisor is
        // above zero. With x 100 at 8 ms and 108 at 16 ms, t = 10 gives k = 0.25 and x = 102. At a
        // sample's own time k is 0 and the sample comes back exactly, which the rest test needs.
        if (t < s[i].t_ms) {
            const double k = (t - s[i - 1].t_ms) / (s[i].t_ms - s[i - 1].t_ms);
            x = s[i - 1].x + k * (s[i].x - s[i - 1].x);
            y = s[i - 1].y + k * (s[i].y - s[i - 1].y);
            return;
        }
    }
    x = s.back().x;
    y = s.back().y;
}

struct expected_figures {
    // The RMS values are in pixels and the lags in milliseconds; a positive lag means the output
    // is behind the true finger.
    double rest_output_rms = 0, rest_raw_rms = 0, lag = 0, raw_lag = 0;
};

expected_figures compute(const std::vector<std::vector<frame>>& strokes,
                         const std::vector<std::vector<truth_row>>& truth) {
    struct moving_frame {
        // Points into the caller's truth, which outlives the list. The lag search has to go back
        // to the same stroke for every shift it tries.
        const std::vector<truth_row>* truth;
        double t, ox, oy, rx, ry;
    };
    std::vector<moving_frame> moving;
    double out_sq = 0, raw_sq = 0;
    size_t rest = 0;
    for (const auto& s : strokes) {
        for (const frame& f : s) {
            const std::vector<truth_row>* held = nullptr;
            for (const auto& candidate : truth) {
                // Frames are matched to a true stroke by time, not by index, with 1 ms of slack at
                // both ends. A frame outside every stroke is left out of all figures.
                if (f.t_ms >= candidate.front().t_ms - 1 && f.t_ms <= candidate.back().t_ms + 1) {
                    held = &candidate;
                }
            }
            if (held == nullptr) {
                continue;
            }
            double tx = 0, ty = 0;
            true_point(*held, f.t_ms, tx, ty);
            // At rest: begun 100 ms before, the same point all through.
            bool still = f.t_ms - held->front().t_ms >= 100;
            double bx = 0, by = 0;
            true_point(*held, f.t_ms - 100, bx, by);
            still = still && bx == tx && by == ty;
            // The two ends of the window may agree although the finger left and came back, so the
            // samples between them are checked too. Exact comparison works because interpolating
            // between equal points adds zero.
            for (const truth_row& r : *held) {
                if (r.t_ms >= f.t_ms - 100 && r.t_ms <= f.t_ms) {
                    still = still && r.x == tx && r.y == ty;
                }
            }
            if (still) {
                // The squared distance over both axes counts once per frame, so the root below is
                // the RMS of the distance, not of a single axis.
                out_sq += std::pow(f.out_x - tx, 2) + std::pow(f.out_y - ty, 2);
                raw_sq += std::pow(f.raw_x - tx, 2) + std::pow(f.raw_y - ty, 2);
                ++rest;
            }
            // Moving: faster than 1.5 cm/s from the true sample before.
            const truth_row* before = nullptr;
            for (const truth_row& r : *held) {
                // Strictly earlier, so the time difference in the speed below cannot be zero.
                if (r.t_ms < f.t_ms) {
                    before = &r;
                }
            }
            // Pixels per millisecond times 1000 over 146 px/cm gives cm/s. The limit of 1.5 cm/s
            // is 219 px/s, or about 1.75 px in an interval of 8 ms.
            if (before != nullptr &&
                std::hypot(tx - before->x, ty - before->y) / (f.t_ms - before->t_ms) * 1000 / 146 >
                    1.5) {
                moving.push_back({held, f.t_ms, f.out_x, f.out_y, f.raw_x, f.raw_y});
            }
        }
    }
    expected_figures e;
    // With no resting frame this is 0 / 0, a NaN, and the comparison in the test fails rather than
    // passing on nothing.
    e.rest_output_rms = std::sqrt(out_sq / static_cast<double>(rest));
    e.rest_raw_rms = std::sqrt(raw_sq / static_cast<double>(rest));
    // Finds the lag by trying shifts from -40 to 80 ms in steps of 0.1 ms and keeping the one with
    // the smallest summed distance. Counting in whole tenths avoids a rounding error that grows
    // with the steps.
    const auto best = [&](bool output) {
        double best_shift = 0, best_sum = std::numeric_limits<double>::infinity();
        for (int k = -400; k <= 800; ++k) {
            double sum = 0;
            for (const moving_frame& m : moving) {
                double tx = 0, ty = 0;
                // For k = 50 the output at time t is held against where the finger truly was 5 ms
                // earlier; if that fits best, the lag is 5 ms.
                true_point(*m.truth, m.t - k / 10.0, tx, ty);
                sum += std::hypot((output ? m.ox : m.rx) - tx, (output ? m.oy : m.ry) - ty);
            }
            if (sum < best_sum) {
                best_sum = sum;
                best_shift = k / 10.0;
            }
        }
        return best_shift;
    };
    e.lag = best(true);
    e.raw_lag = best(false);
    return e;
}

TEST(TruthFigures, AgreeWithAnIndependentComputation) {
    // Level 0 is run by leaving the option out. The seed is fixed, so both passes replay the same
    // simulated strokes.
    for (const int level : {0, 2}) {
        tt::scratch dir;
        const simulation sim = simulate(dir, model_text, 9);
        std::vector<std::string> args = {
            "--stats-json", dir.path("f.json"), "--truth",    sim.truth,
            "--log",        "/dev/null",        sim.recording};
        if (level != 0) {
            args.insert(args.begin(), {"--zephyr-level", std::to_string(level)});
        }
        const tt::tool_run run = tt::run_replay(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The replayed events are on stdout and the tool's own figures in f.json, so one run gives
        // both sides of the comparison.
        const expected_figures e = compute(frames_of(tt::read_file(sim.recording), run.out),
                                           truth_of(tt::read_file(sim.truth)));
        panel::json_value doc;
        int line = 0;
        std::string error;
        ASSERT_TRUE(panel::parse_json(tt::read_file(dir.path("f.json")), doc, line, error))
            << error;
        ASSERT_EQ(doc.find("runs")->items.size(), 1u);
        const panel::json_value& truth = *doc.find("runs")->items[0].find("truth");
        EXPECT_NEAR(truth.at("rest.output_rms_px")->number, e.rest_output_rms,
                    0.02 * e.rest_output_rms);
        EXPECT_NEAR(truth.at("rest.raw_rms_px")->number, e.rest_raw_rms, 0.02 * e.rest_raw_rms);
        // The search in compute() moves in steps of 0.1 ms, so this allows three steps of
        // difference.
        EXPECT_NEAR(truth.at("moving.lag_ms")->number, e.lag, 0.3);
        EXPECT_NEAR(truth.at("moving.raw_lag_ms")->number, e.raw_lag, 0.3);
        // The noise alone neither leads nor trails.
        EXPECT_NEAR(e.raw_lag, 0, 1);
    }
}

TEST(TruthFigures, StatsAndExportShowThem) {
    tt::scratch dir;
    const simulation sim = simulate(dir, model_text, 2);
    const tt::tool_run run = tt::run_replay({"--stats", "--export", dir.path("f.csv"), "--truth",
                                             sim.truth, "--log", "/dev/null", sim.recording});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("against the truth ("), std::string::npos);
    EXPECT_NE(run.err.find("  at rest: output "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" mm RMS from the resting finger (raw "), std::string::npos);
    EXPECT_NE(run.err.find("  lag: adds "), std::string::npos);
    const std::vector<std::string> rows = tt::split_lines(tt::read_file(dir.path("f.csv")));
    // Fatal, because the header and the first row are indexed below.
    ASSERT_GT(rows.size(), 100u);
    // 35 is the length of the expected text, so the comparison also shows that the truth columns
    // come last.
    EXPECT_EQ(rows[0].substr(rows[0].size() - 35), "filtered,predicting,truth_x,truth_y");
    // Every frame of a simulated stroke has its true point.
    EXPECT_EQ(rows[1].find(",,", rows[1].size() - 3), std::string::npos) << rows[1];
}

// ---- The shared panels: a stream simulated from each one's model has
// the recording's interval median and, where the fit measured it, its still
// spread, within 10 %.
TEST(SharedPanels, ModelReproducesStillSpreadAndIntervalMedian) {
    std::vector<std::string> recordings;
    for (const char* folder : {"/evemu-devices", "/tslib", "/monkeyhelper", "/aosp"}) {
        const std::string path = std::string(QUILLON_TRACES) + folder;
        DIR* d = opendir(path.c_str());
        // A folder that is not there is passed over; the test is skipped only when no folder gave
        // a recording.
        if (d == nullptr) {
            continue;
        }
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            const auto ends = [&](const std::string& suffix) {
                return name.size() > suffix.size() &&
                       name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
            };
            if (ends(".events") || ends(".evemu") || (ends(".txt") && name != "README.md")) {
                recordings.push_back(path + "/" + name);
            }
        }
        closedir(d);
    }
    if (recordings.empty()) {
        GTEST_SKIP() << "needs the shared recordings of real panels in " << QUILLON_TRACES
                     << " (QUILLON_SHARED_DATA)";
    }
    size_t spreads = 0;
    for (const std::string& recording : recordings) {
        tt::scratch dir;
        const tt::tool_run fit = tt::run_replay({"--fit-panel", recording});
        // A failed fit is accepted only if it still printed a model whose median is null.
        if (fit.status != 0) {
            // Taps too short for an interval: nothing to simulate from.
            EXPECT_NE(fit.out.find("\"median\": null"), std::string::npos) << recording << fit.err;
            continue;
        }
        panel::json_value model;
        int line = 0;
        std::string error;
        ASSERT_TRUE(panel::parse_json(fit.out, model, line, error));
        if (model.at("interval_ms.median")->type != panel::json_value::kind::number) {
            continue;
        }
        const simulation sim = simulate(dir, fit.out, 1);
        // The density is passed on because a simulated recording carries no resolution, and the
        // refit would otherwise assume 146 px/cm.
        const tt::tool_run refit =
            tt::run_replay({"--fit-panel", sim.recording, "--density",
                            std::to_string(number_at(fit.out, "density_px_per_cm"))});
        ASSERT_EQ(refit.status, 0) << recording << refit.err;
        const double median = number_at(fit.out, "interval_ms.median");
        EXPECT_NEAR(number_at(refit.out, "interval_ms.median"), median, 0.1 * median) << recording;
        const panel::json_value* spread = model.at("still_noise_px.spread");
        // Without a measured sigma there is no spread to compare, and the recording is checked for
        // its interval alone.
        if (model.at("still_noise_px.x.sigma")->type == panel::json_value::kind::number) {
            EXPECT_NEAR(number_at(refit.out, "still_noise_px.spread"), spread->number,
                        0.1 * spread->number)
                << recording;
            ++spreads;
        }
    }
    // Printed so that a run which compared few spreads can be told from one that compared many;
    // the count itself is not checked.
    std::printf(
        "still spread compared on %zu of %zu shared recordings (the others have too "
        "little rest)\n",
        spreads, recordings.size());
}

}  // namespace

// ---- --latency: the levels scored at one common latency, the mark on the
// level a computation of its own from the export picks.
namespace {

struct export_frame {
    // In milliseconds, the unit of --latency, since mean_error_at() adds the two.
    double t;
    double raw_x, raw_y, out_x, out_y;
    bool filtered;
};

// Per run label, per stroke, its frames, from the export CSV.
std::map<std::string, std::vector<std::vector<export_frame>>> exported_frames(
    const std::string& csv) {
    std::map<std::string, std::vector<std::vector<export_frame>>> runs;
    const std::vector<std::string> rows = tt::split_lines(csv);
    for (size_t i = 1; i < rows.size(); ++i) {
        std::vector<std::string> f;
        std::stringstream row(rows[i]);
        std::string field;
        while (std::getline(row, field, ',')) {
            f.push_back(field);
        }
        // The fields up to the one after the filtered flag must be there; shorter rows are passed
        // over, so the indexes below stay in range.
        if (f.size() < 15) {
            continue;
        }
        auto& strokes = runs[f[0]];
        const size_t stroke = std::stoul(f[1]);
        // Strokes are numbered from 1 in the export. If stroke 3 comes first, strokes 1 and 2 are
        // made as empty lists, which add nothing to the mean.
        if (strokes.size() < stroke) {
            strokes.resize(stroke);
        }
        strokes[stroke - 1].push_back({std::stod(f[3]), std::stod(f[4]), std::stod(f[5]),
                                       std::stod(f[6]), std::stod(f[7]), f[13] == "1"});
    }
    return runs;
}

// Mean distance of the output from the raw point `latency` later, over the
// filtered frames whose target lies within their run of filtered frames.
double mean_error_at(const std::vector<std::vector<export_frame>>& strokes, double latency) {
    double sum = 0;
    size_t n = 0;
    for (const auto& s : strokes) {
        size_t i = 0;
        while (i < s.size()) {
            if (!s[i].filtered) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < s.size() && s[end].filtered) {
                ++end;
            }
            // Stops at the first frame whose target lies past the end of the run, so the last
            // stretch of each run, as long as the latency, is not scored.
            for (size_t k = i; k < end && s[k].t + latency <= s[end - 1].t; ++k) {
                const double target = s[k].t + latency;
                size_t j = k;
                // Moves to the last frame before the target. With frames at 100, 108, 116 and 124
                // ms and a latency of 20, the first target is 120: a is the frame at 116, b the
                // one at 124, and w is 0.5.
                while (j + 1 < end && s[j + 1].t < target) {
                    ++j;
                }
                const export_frame& a = s[j];
                // Keeps b inside the run. When a is its last frame both are the same, and the zero
                // time difference gives w = 0 instead of a division by zero.
                const export_frame& b = s[std::min(j + 1, end - 1)];
                const double w = b.t > a.t ? (target - a.t) / (b.t - a.t) : 0;
                const double x = a.raw_x + w * (b.raw_x - a.raw_x);
                const double y = a.raw_y + w * (b.raw_y - a.raw_y);
                sum += std::hypot(s[k].out_x - x, s[k].out_y - y);
                ++n;
            }
            i = end;
        }
    }
    // NaN when nothing could be scored. It compares false with any number, so the caller's search
    // for the smallest mean passes such a level over.
    return n > 0 ? sum / static_cast<double>(n) : std::nan("");
}

}  // namespace

TEST(CommonLatency, MarksTheLevelADirectComputationPicks) {
    const std::string atmel =
        std::string(QUILLON_TRACES) + "/tslib/Atmel maXTouch Touchscreen.ts-verify-1.events";
    if (!tt::file_exists(atmel)) {
        GTEST_SKIP() << "needs the shared recording " << atmel << " (QUILLON_SHARED_DATA)";
    }
    tt::scratch dir;
    const tt::tool_run run =
        tt::run_replay({"--stats", "--export", dir.path("f.csv"), "--compare-levels", "0", "1", "2",
                        "3", "--latency", "20", "--log", "/dev/null", atmel});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto runs = exported_frames(tt::read_file(dir.path("f.csv")));
    std::string best;
    double best_mean = std::numeric_limits<double>::infinity();
    for (const char* label : {"level 0", "level 1", "level 2", "level 3"}) {
        // Fatal, since at() would throw for a label the export does not have.
        ASSERT_EQ(runs.count(label), 1u) << label;
        const double mean = mean_error_at(runs.at(label), 20);
        if (mean < best_mean) {
            best_mean = mean;
            best = label;
        }
    }
    // The row of the output's error: the mark stands before the best mean.
    std::string row;
    // The mark may stand in other rows too, so a line needs both the row's label and the mark.
    for (const std::string& line : tt::split_lines(run.err)) {
        if (line.find("output distance (px): mean / p95 / max") != std::string::npos &&
            line.find("\u2713") != std::string::npos) {
            row = line;
        }
    }
    char expected[32];
    // The mark directly before the mean ties it to one level's column. The mean computed here has
    // to agree with the printed one to two decimals.
    std::snprintf(expected, sizeof expected, "\u2713 %.2f / ", best_mean);
    EXPECT_NE(row.find(expected), std::string::npos) << best << ": " << row;
    // Against the latency each level predicts for, the shortest (level 3)
    // looks best; at 20 ms for every level, another one is.
    EXPECT_NE(best, "level 3");
}
