// The report page as text: self-contained, with the data and the table in
// it, and nothing from the runs able to break out of its elements.
#include "workbench/report_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "workbench/figures.h"
#include "workbench/page_text.h"
#include "run_data/run_codec.h"
#include "workbench/synthetic.h"

namespace {

using workbench::point;

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

workbench::run small_run(const std::string& label, bool predicted) {
    const auto raw = [](double t) { return point{100 + static_cast<int>(t), 200}; };
    workbench::run r = wt::run_of({wt::stroke_of(wt::sampled(20, 8, raw, raw))});
    r.label = label;
    r.has_prediction_output = predicted;
    return r;
}

workbench::report_input input_for(const std::vector<const workbench::run*>& runs) {
    workbench::report_input in;
    in.title = "fast-swipe.txt";
    in.subtitle = "default device record";
    in.runs = runs;
    static std::vector<workbench::run_figures> figures;
    figures.clear();
    figures.reserve(runs.size());
    std::vector<workbench::labelled_figures> labelled;
    for (const workbench::run* r : runs) {
        figures.push_back(workbench::compute_figures(*r));
        labelled.push_back({r->label, &figures.back()});
    }
    in.figures = workbench::make_stats_table(labelled);
    return in;
}

TEST(ReportPage, HoldsEverythingItNeeds) {
    const workbench::run r = small_run("level 1", true);
    const workbench::report_input in = input_for({&r});
    const std::string page = workbench::report_page(in);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("var uPlot="), std::string::npos);  // the bundled library
    EXPECT_NE(page.find(".uplot"), std::string::npos);      // and its styles
    EXPECT_NE(page.find("MIT"), std::string::npos);         // with its licence
    // Nothing is loaded from elsewhere.
    EXPECT_EQ(count_of(page, " src="), 0u);
    EXPECT_EQ(count_of(page, " href="), 0u);
    EXPECT_EQ(count_of(page, "<link"), 0u);
    // One stroke, with the predicted path; one figures row per table row.
    EXPECT_EQ(count_of(page, "\"rx\":["), 1u);
    EXPECT_EQ(count_of(page, "\"px\":["), 1u);
    EXPECT_EQ(count_of(page, "<tr"), in.figures.rows.size() + 1);
    EXPECT_NE(page.find("\"t\":[0,8,16,"), std::string::npos);
}

// The speed chart in cm/s at the density the figures take: the device
// record's, unless the recording or --density gives another. The small run
// moves 8 px a frame of 8 ms: 1000 px/s.
TEST(ReportPage, SpeedsAtTheDensityTheFiguresTake) {
    workbench::run r = small_run("level 1", true);
    r.pixel_density = 125;
    workbench::report_input in = input_for({&r});
    const auto speeds = [&] {
        const std::string page = workbench::report_page(in);
        const size_t at = page.find("\"vr\":[");
        return at == std::string::npos ? std::string() : page.substr(at, 20);
    };
    EXPECT_EQ(speeds(), "\"vr\":[null,8,8,8,8,8");
    in.settings.density_px_per_cm = 250;
    EXPECT_EQ(speeds(), "\"vr\":[null,4,4,4,4,4");
}

TEST(ReportPage, ComparisonHasBothRunsAndNoPredictedPathWithoutOne) {
    const workbench::run a = small_run("A", false);
    const workbench::run b = small_run("B", false);
    const std::string page = workbench::report_page(input_for({&a, &b}));
    EXPECT_EQ(count_of(page, "\"label\":"), 2u);
    EXPECT_EQ(count_of(page, "\"px\":["), 0u);
    EXPECT_NE(page.find("<th>A</th><th>B</th>"), std::string::npos);
}

TEST(ReportPage, LabelsCannotCloseTheirElements) {
    const workbench::run r = small_run("</script><b>&'\"", false);
    workbench::report_input in = input_for({&r});
    in.title = "<i>x</i>";
    const std::string page = workbench::report_page(in);
    EXPECT_EQ(page.find("</script><b>"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_NE(page.find("\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026'\\\"\""), std::string::npos);
    EXPECT_NE(page.find("&lt;/script&gt;&lt;b&gt;&amp;&#39;&quot;"), std::string::npos);
}

// Long recordings are drawn from fewer frames than they hold: strokes over
// the common cap are thinned and say so, short ones stay whole, and the
// page stays within its budget.
TEST(ReportPage, ThinsLongStrokesToItsBudget) {
    const auto raw = [](double t) { return point{100 + static_cast<int>(t), 200}; };
    workbench::run r = wt::run_of({wt::stroke_of(wt::sampled(400, 8, raw, raw)),
                                   wt::stroke_of(wt::sampled(30, 8, raw, raw)),
                                   wt::stroke_of(wt::sampled(250, 8, raw, raw))});
    r.label = "long";
    workbench::report_input in = input_for({&r});
    in.max_drawn_frames = 200;
    const std::string page = workbench::report_page(in);
    EXPECT_NE(page.find("class=\"decimated\""), std::string::npos);
    EXPECT_NE(page.find("3.19 s, 400 frames, drawn from 1 frame in "), std::string::npos);
    EXPECT_NE(page.find("\"title\":\"0.23 s, 30 frames\""), std::string::npos);
    // Every drawn frame has one time; the first and last frame of each
    // stroke are among them.
    size_t drawn = 0;
    for (size_t at = page.find("\"t\":["); at != std::string::npos;
         at = page.find("\"t\":[", at + 1)) {
        const size_t end = page.find(']', at);
        drawn += count_of(page.substr(at, end - at), ",") + 1;
        EXPECT_EQ(page.compare(at + 5, 2, "0,"), 0);
    }
    EXPECT_LE(drawn, 200u);
    EXPECT_GT(drawn, 150u);
    EXPECT_NE(page.find(",3192]"), std::string::npos);  // the last frame of the first stroke

    in.max_drawn_frames = 680;  // everything fits: nothing is thinned
    const std::string whole = workbench::report_page(in);
    EXPECT_EQ(whole.find("class=\"decimated\""), std::string::npos);
    EXPECT_EQ(whole.find("drawn from"), std::string::npos);
}

// Runs read back a stroke at a time from their hand-over files make the
// page of the same runs held whole, the lines of the run without the
// prediction and the banner of a run left alone included.
TEST(ReportPage, RunsReadAStrokeAtATimeMakeTheSamePage) {
    const auto raw = [](double t) { return point{100 + static_cast<int>(t), 200}; };
    const auto ahead = [](double t) { return point{104 + static_cast<int>(t), 201}; };
    workbench::run r = wt::run_of({wt::stroke_of(wt::sampled(40, 8, raw, ahead)),
                                   wt::stroke_of(wt::sampled(25, 8, raw, raw))});
    r.label = "level 2";
    r.has_prediction_output = true;
    for (workbench::sample& x : r.strokes[1].samples) {
        x.engaged = false;  // left alone: with the first stroke, most samples
    }
    r.strokes[1].engagement.filtered = 0;
    r.strokes[1].engagement.cause = workbench::idle_cause::further_contact;
    workbench::run without = wt::run_of(
        {wt::stroke_of(wt::sampled(40, 8, raw, raw)), wt::stroke_of(wt::sampled(25, 8, raw, raw))});
    workbench::report_input in = input_for({&r});
    in.without_prediction = {&without};
    in.max_drawn_frames = 50;
    const std::string expected = workbench::report_page(in);
    ASSERT_NE(expected.find("\"wx\":["), std::string::npos);
    ASSERT_NE(expected.find("class=\"banner\""), std::string::npos);

    std::FILE* files[2] = {std::tmpfile(), std::tmpfile()};
    workbench::run headers[2];
    workbench::run_reader readers[2];
    const workbench::run* runs[2] = {&r, &without};
    for (int k = 0; k < 2; ++k) {
        ASSERT_NE(files[k], nullptr);
        ASSERT_TRUE(workbench::write_run(files[k], *runs[k]));
        std::rewind(files[k]);
        ASSERT_TRUE(readers[k].open(files[k], headers[k]));
    }
    in.runs = {&headers[0]};
    in.without_prediction.clear();
    in.run_strokes = {&readers[0]};
    in.without_strokes = {&readers[1]};
    std::string page;
    ASSERT_TRUE(workbench::report_page(in, page));
    EXPECT_EQ(page, expected);
    for (std::FILE* file : files) {
        std::fclose(file);
    }
}

// With a true path, each stroke of the first run carries the true samples
// of its own time (a millisecond either side), in ms from its first sample,
// a null between two true strokes; samples outside every stroke, and the
// later runs of a comparison, carry none.
TEST(ReportPage, StrokesCarryTheTrueSamplesOfTheirTime) {
    const auto raw = [](double t) { return point{static_cast<int>(t / 10), 200}; };
    const auto at = [&](double start) {
        std::vector<wt::synthetic_frame> frames = wt::sampled(20, 8, raw, raw);
        for (wt::synthetic_frame& f : frames) {
            f.t_ms += start;  // the stroke's first frame at `start`, its last 152 ms later
        }
        return wt::stroke_of(frames);
    };
    workbench::run first = wt::run_of({at(1000), at(3000)});
    first.label = "level 0";
    workbench::run second = first;
    second.label = "level 2";
    const auto samples = [](std::vector<double> times) {
        panel::truth_stroke s;
        for (double t : times) {
            s.push_back({t, t / 10, 200});
        }
        return s;
    };
    const std::vector<panel::truth_stroke> truth = {
        samples({990, 1000, 1050}), samples({1100, 1152, 1160}), samples({2000, 2100}),
        samples({3000, 3076.5, 3152}), samples({5000, 5100})};
    workbench::report_input in = input_for({&first, &second});
    const std::string without = workbench::report_page(in);
    in.truth = &truth;
    const std::string page = workbench::report_page(in);

    EXPECT_EQ(count_of(without, "\"tt\":"), 0u);
    EXPECT_EQ(count_of(page, "\"tt\":"), 2u);
    EXPECT_NE(page.find("\"tt\":[0,50,null,100,152],\"tx\":[100,105,null,110,115.2],"
                        "\"ty\":[200,200,null,200,200]"),
              std::string::npos);
    EXPECT_NE(page.find("\"tt\":[0,76.5,152],\"tx\":[300,307.65,315.2]"), std::string::npos);
    // Only the data differs.
    const auto data_end = [](const std::string& p) { return p.substr(p.find("</script>")); };
    EXPECT_EQ(data_end(page), data_end(without));
}

// Numbers on the page read as printf's %.Nf with the trailing zeros
// dropped, also where a short path skips printf.
TEST(PageText, NumbersReadAsPrintfWithoutTrailingZeros) {
    const auto reference = [](double v, int decimals) {
        char text[400];
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        std::string s(text);
        while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
            const bool point = s.back() == '.';
            s.pop_back();
            if (point) {
                break;
            }
        }
        return s == "-0" ? std::string("0") : s;
    };
    const double values[] = {0,       -0.0,  1,          -1,       1439,      2559.5,
                             0.125,   0.005, -0.005,     1234.567, 0.001,     -0.001,
                             999.999, 1e-7,  123456.789, -42.25,   0.1 + 0.2, 1e12,
                             -3e9,    2.675, 8.0005,     1.5e-3};
    for (double v : values) {
        for (int decimals : {0, 2, 3}) {
            EXPECT_EQ(workbench::json_number(v, decimals), reference(v, decimals))
                << v << " with " << decimals;
        }
    }
    for (int us = -20000; us <= 20000; us += 7) {
        const double ms = static_cast<double>(us) / 1000.0;
        ASSERT_EQ(workbench::json_number(ms, 3), reference(ms, 3)) << us;
    }
    // Ties and their neighbours (printf rounds the exact binary value, ties
    // to even), the ends of the exact integer range, tiny and huge values.
    const double edges[] = {0.5,
                            1.5,
                            2.5,
                            -0.5,
                            -2.5,
                            0.375,
                            0.0625,
                            4503599627370495.5,
                            9007199254740992.0,
                            9007199254740994.0,
                            1e15 + 0.3,
                            18446744073709551616.0,
                            1e300,
                            -1e300,
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(),
                            5e-7,
                            0.0005,
                            1.0005};
    for (double v : edges) {
        for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 2 * v + 1)}) {
            if (!std::isfinite(w)) {
                continue;  // beyond the largest value
            }
            for (int decimals = 0; decimals <= 9; ++decimals) {
                ASSERT_EQ(workbench::json_number(w, decimals), reference(w, decimals))
                    << std::hexfloat << w << " with " << decimals;
            }
        }
    }
    // Random values over many magnitudes, and random decimal ties.
    std::mt19937_64 random(25);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> magnitude(-40, 70);
    std::uniform_int_distribution<int> places(0, 9);
    for (int i = 0; i < 300000; ++i) {
        const int decimals = places(random);
        const double v = std::ldexp(unit(random), magnitude(random));
        ASSERT_EQ(workbench::json_number(v, decimals), reference(v, decimals))
            << std::hexfloat << v << " with " << decimals;
        const double tie = (std::round(v * 1000) + 0.5) / std::pow(10.0, decimals % 4);
        ASSERT_EQ(workbench::json_number(tie, decimals % 4), reference(tie, decimals % 4))
            << std::hexfloat << tie << " with " << decimals % 4;
    }
    std::string appended = "x";
    workbench::append_json_number(appended, -12.5, 3);
    workbench::append_json_number(appended, std::nan(""), 3);
    EXPECT_EQ(appended, "x-12.5null");
}

TEST(PageText, NumbersAreShortAndFinite) {
    EXPECT_EQ(workbench::json_number(16.0, 3), "16");
    EXPECT_EQ(workbench::json_number(0.1254, 3), "0.125");
    EXPECT_EQ(workbench::json_number(-0.0001, 3), "0");
    EXPECT_EQ(workbench::json_number(std::numeric_limits<double>::infinity(), 3), "null");
    EXPECT_EQ(workbench::json_string("a\nb"), "\"a\\u000ab\"");
}

// File names may hold any byte: what is not UTF-8 is escaped, byte by byte,
// so that the text stays JSON; UTF-8 passes as it is.
TEST(PageText, BytesThatAreNotUtf8AreEscaped) {
    const struct {
        std::string text;
        std::string literal;
    } cases[] = {
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"r\xff.txt", "\"r\\udcff.txt\""},
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                        // overlong '/'
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},             // a surrogate
        {"\xe2\x82", "\"\\udce2\\udc82\""},                        // cut off
        {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workbench::json_string(c.text), c.literal);
    }
}

}  // namespace
