// Replacing and restoring the filter's thresholds and weight rows: the copy
// shapes, the refusals, the row check and every message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "quillon_host/touch_driver.h"
#include "support/library.h"

using strings = std::vector<std::string>;

namespace {

// Drives setQuillonPara with thresholds, weight rows and two counts, and checks its effect through
// the log. A call reports the tables as they stand, then refuses the request or carries it out and
// reports them again, so the tests build the expected lines from a copy of the tables. The tables
// outlive a call and are shared by the tests; a call with two null pointers and both counts -1
// puts the restore copies back. Several tests expect the load values on entry, so whatever changes
// the tables or the restore copies matters to those that run later in the same process.
struct tables {
    int32_t velocity[3];
    float w[12];  // the three rows one after the other
};

const tables load_tables = {
    {10, 30, 40},
    {0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.1f, 0.2f, 0.6f, 0.0f, 0.1f, 0.2f, 0.7f},
};

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    // Longer text would be cut at 255 characters by vsnprintf, and the comparison with the log
    // would then fail.
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// The "before" or "after" messages with the tables they show.
strings report(const char* when, int32_t phase, int32_t pointCount, const tables& t) {
    // The report has four lines whatever the counts are: the thresholds, then the three rows,
    // including those the call does not touch.
    strings lines = {format("E/Quillon: %s phase:%d, pointCount:%d, velocity:%d, %d, %d", when,
                            phase, pointCount, t.velocity[0], t.velocity[1], t.velocity[2])};
    for (int r = 0; r < 3; ++r) {
        const float* w = &t.w[4 * r];
        lines.push_back(format("E/Quillon: WW[%d]: %f,%f,%f,%f", r, static_cast<double>(w[0]),
                               static_cast<double>(w[1]), static_cast<double>(w[2]),
                               static_cast<double>(w[3])));
    }
    return lines;
}

// Both numbers are unsigned here, unlike in the other messages, so a phase of -1 reads 4294967295.
std::string info(uint32_t phase, uint32_t product) {
    return format(
        "E/Quillon: filter info:sizeof(velocity):4, sizeof(float):4, "
        "sizeof(w_velocity):4, phase:%u, (phase*pointCount):%u",
        phase, product);
}

std::string refusal(int32_t phase, int32_t pointCount) {
    return format("E/Quillon: filter not support:phase:%d, pointcount:%d", phase, pointCount);
}

strings join(std::initializer_list<strings> parts) {
    strings all;
    for (const strings& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The tables as they stand, read from the messages of a call that is
// refused before it looks at its arguments.
strings current_tables() {
    qt::log_capture log;
    // Four thresholds are one too many, so the call stops after its "before" lines and the
    // refusal, and the tables stay as they are.
    setQuillonPara(nullptr, nullptr, 4, 4);
    strings lines = log.lines();
    // Drops the refusal, leaving the four lines that show the tables.
    lines.pop_back();
    return lines;
}

const int32_t rising[3] = {20, 50, 90};
// The rows sum to 1 each, so they pass the row check, and the values are exact in binary. The
// negative weight shows that only the sum counts, not the sign of a single weight.
const float quarters[12] = {0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f,
                            0.0f,  0.0f,  -0.5f, 0.5f,  0.5f, 0.5f};

}  // namespace

TEST(SetQuillonPara, RestoreRequestWritesEveryMessage) {
    // Moves the tables away from the load values first, as the restore would otherwise change
    // nothing that could be seen.
    setQuillonPara(rising, quarters, 3, 4);
    qt::log_capture log;
    setQuillonPara(nullptr, nullptr, -1, -1);
    EXPECT_EQ(log.lines(), (strings{
                               "E/Quillon: before phase:-1, pointCount:-1, velocity:20, 50, 90",
                               "E/Quillon: WW[0]: 0.250000,0.250000,0.250000,0.250000",
                               "E/Quillon: WW[1]: 0.500000,0.500000,0.000000,0.000000",
                               "E/Quillon: WW[2]: -0.500000,0.500000,0.500000,0.500000",
                               "E/Quillon: filter info:sizeof(velocity):4, sizeof(float):4, "
                               "sizeof(w_velocity):4, phase:4294967295, (phase*pointCount):1",
                               "E/Quillon: after phase:-1, pointCount:-1, velocity:10, 30, 40",
                               "E/Quillon: WW[0]: 0.100000,0.200000,0.300000,0.400000",
                               "E/Quillon: WW[1]: 0.100000,0.100000,0.200000,0.600000",
                               "E/Quillon: WW[2]: 0.000000,0.100000,0.200000,0.700000",
                           }));
}

TEST(SetQuillonPara, CopyRequestsReplaceWhatTheyCover) {
    const int32_t falling[3] = {40, 30, 10};
    const float loaded_rows[12] = {0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.1f,
                                   0.2f, 0.6f, 0.0f, 0.1f, 0.2f, 0.7f};
    // With three weights a row the nine values are copied as one run, not row by row: the first
    // four fill row 0, the next four row 1, and the ninth becomes the first weight of row 2, whose
    // other three stay. Row 2 then sums to -0.5 + 0.1 + 0.2 + 0.7 = 0.5, which the row check
    // accepts.
    const float nine[9] = {0.4f, 0.3f, 0.2f, 0.1f, 0.25f, 0.25f, 0.25f, 0.25f, -0.5f};
    // clang-format off
    const struct {
        const char* name;
        const int32_t* velocity;
        const float* weights;
        int32_t phase;
        int32_t pointCount;
        // What lies past the copied part keeps its load value: two thresholds leave the third at
        // 40, and eight weights leave row 2 alone.
        tables after;
    } cases[] = {
        {"three full rows", rising, quarters, 3, 4, {{20, 50, 90}, {0.25f, 0.25f, 0.25f, 0.25f,
                                                                 0.5f, 0.5f, 0.0f, 0.0f, -0.5f,
                                                                 0.5f, 0.5f, 0.5f}}},
        {"two full rows", rising, quarters, 2, 4, {{20, 50, 40}, {0.25f, 0.25f, 0.25f, 0.25f,
                                                               0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.1f,
                                                               0.2f, 0.7f}}},
        {"three weights a row run on", rising, nine, 3, 3, {{20, 50, 90}, {0.4f, 0.3f, 0.2f, 0.1f,
                                                                        0.25f, 0.25f, 0.25f,
                                                                        0.25f, -0.5f, 0.1f, 0.2f,
                                                                        0.7f}}},
        {"thresholds taken in any order", falling, loaded_rows, 3, 4,
         {{40, 30, 10}, {0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.1f, 0.2f, 0.6f, 0.0f, 0.1f, 0.2f, 0.7f}}},
        {"thresholds only", rising, nullptr, 2, 0,
         {{20, 50, 40}, {0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.1f, 0.2f, 0.6f, 0.0f, 0.1f, 0.2f, 0.7f}}},
        {"nothing to copy", nullptr, quarters, 0, 4, load_tables},
        {"nothing from two null tables", nullptr, nullptr, 0, 3, load_tables},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the load values back before the capture begins, so every case starts from the same
        // tables and these messages stay out of the compared lines.
        setQuillonPara(nullptr, nullptr, -1, -1);
        qt::log_capture log;
        setQuillonPara(c.velocity, c.weights, c.phase, c.pointCount);
        const uint32_t product = static_cast<uint32_t>(c.phase * c.pointCount);
        EXPECT_EQ(log.lines(), join({report("before", c.phase, c.pointCount, load_tables),
                                     {info(static_cast<uint32_t>(c.phase), product)},
                                     report("after", c.phase, c.pointCount, c.after)}));
    }
}

TEST(SetQuillonPara, RefusedRequestsChangeNothing) {
    const struct {
        const char* name;
        const int32_t* velocity;
        const float* weights;
        int32_t phase;
        int32_t pointCount;
        // Tells how far the request gets. A count above three thresholds or four weights is
        // refused before the info line, the other cases after it. Whether a zero count is refused
        // depends on the pointers too: 2 by 0 is accepted above with null weights but refused here
        // with a weight table.
        bool info_first;
    } cases[] = {
        {"four thresholds", rising, quarters, 4, 4, false},
        {"five weights a row", rising, quarters, 3, 5, false},
        {"no thresholds", rising, quarters, 0, 4, true},
        {"no weights a row", rising, quarters, 2, 0, true},
        // Outside what a caller may pass: refused in the same way.
        {"negative phase", rising, quarters, -1, 4, true},
        {"negative point count", rising, quarters, 3, -1, true},
        {"both negative", rising, quarters, -2, -2, true},
        {"phase -1 alone", nullptr, nullptr, -1, 0, true},
        {"null thresholds to copy", nullptr, quarters, 2, 4, true},
        {"null weights to copy", rising, nullptr, 2, 4, true},
        {"null tables to copy", nullptr, nullptr, 1, 1, true},
    };
    // Built with the counts 4 and 4 because current_tables passes those, and the message repeats
    // them.
    const strings unchanged = report("before", 4, 4, load_tables);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qt::log_capture log;
        setQuillonPara(c.velocity, c.weights, c.phase, c.pointCount);
        const uint32_t phase = static_cast<uint32_t>(c.phase);
        strings expected = report("before", c.phase, c.pointCount, load_tables);
        if (c.info_first) {
            // Multiplied as unsigned, so a negative count wraps: -1 by 4 gives 4294967292, and -2
            // by -2 gives 4.
            expected.push_back(info(phase, phase * static_cast<uint32_t>(c.pointCount)));
        }
        expected.push_back(refusal(c.phase, c.pointCount));
        EXPECT_EQ(log.lines(), expected);
        EXPECT_EQ(current_tables(), unchanged);
    }
}

TEST(SetQuillonPara, RowCheckFallsBackToTheRestoreCopies) {
    // A sum that is not a number compares false with any limit, so the row is accepted. The test
    // compares printed text, which also avoids NaN being unequal to itself.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float row[4];
        // The row passes while its sum is no further from zero than about 1, on either side: 0.4
        // and -1 pass, 1.2 and -1.5 fail. The limit leaves a little room for rounding, between
        // 1.000005 and 1.000015.
        bool passes;
    } cases[] = {
        {"four 0.3 sum to 1.2", {0.3f, 0.3f, 0.3f, 0.3f}, false},
        {"four 0.25", {0.25f, 0.25f, 0.25f, 0.25f}, true},
        {"four 0.1 sum to 0.4", {0.1f, 0.1f, 0.1f, 0.1f}, true},
        {"four -0.25 sum to -1", {-0.25f, -0.25f, -0.25f, -0.25f}, true},
        {"sum -1.5", {-0.5f, -0.5f, -0.5f, 0.0f}, false},
        {"just above 1", {1.000005f, 0.0f, 0.0f, 0.0f}, true},
        {"half again as far above 1", {1.000015f, 0.0f, 0.0f, 0.0f}, false},
        {"twice as far above 1", {1.00002f, 0.0f, 0.0f, 0.0f}, false},
        {"a sum that is not a number", {nan, 0.25f, 0.25f, 0.25f}, true},
    };
    const int32_t threshold[1] = {20};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qt::log_capture log;
        setQuillonPara(threshold, c.row, 1, 4);
        strings expected = report("before", 1, 4, load_tables);
        expected.push_back(info(1, 4));
        // For a failing row this stays as it is: the threshold of 20 is dropped together with the
        // weights.
        tables after = load_tables;
        if (c.passes) {
            after.velocity[0] = 20;
            std::copy(c.row, c.row + 4, after.w);
        } else {
            expected.push_back(format("E/Quillon: fault parameters WW[0]:%f, %f, %f, %f",
                                      static_cast<double>(c.row[0]), static_cast<double>(c.row[1]),
                                      static_cast<double>(c.row[2]),
                                      static_cast<double>(c.row[3])));
        }
        const strings after_lines = report("after", 1, 4, after);
        expected.insert(expected.end(), after_lines.begin(), after_lines.end());
        EXPECT_EQ(log.lines(), expected);
        // The next case expects the load values in its "before" lines, and a passing row has just
        // replaced them.
        setQuillonPara(nullptr, nullptr, -1, -1);
    }
}

TEST(SetQuillonPara, RowCheckStopsAtTheFirstFailingRowAndDropsTheThresholds) {
    // Row 1 fails; row 2 would fail too but is not looked at.
    const float rows[12] = {0.25f, 0.25f, 0.25f, 0.25f, 0.3f, 0.3f,
                            0.3f,  0.3f,  0.9f,  0.9f,  0.0f, 0.0f};
    qt::log_capture log;
    setQuillonPara(rising, rows, 3, 4);
    // Row 1 sums to 1.2 and gives the single fault line. Row 0 was good and the thresholds were
    // valid, yet the "after" lines show neither: the tables go back as a whole.
    EXPECT_EQ(log.lines(), join({report("before", 3, 4, load_tables),
                                 {info(3, 12),
                                  "E/Quillon: fault parameters WW[1]:0.300000, 0.300000, 0.300000, "
                                  "0.300000"},
                                 report("after", 3, 4, load_tables)}));
}

TEST(SetQuillonPara, RowCheckCoversTheWeightsACopyKept) {
    // The ninth weight lands in row 2, whose other three weights stay.
    const float nine[9] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.5f};
    qt::log_capture log;
    // Row 2 becomes 0.5, 0.1, 0.2, 0.7 and sums to 1.5, so the request fails on weights the caller
    // did not pass.
    setQuillonPara(rising, nine, 3, 3);
    EXPECT_EQ(log.lines(), join({report("before", 3, 3, load_tables),
                                 {info(3, 9),
                                  "E/Quillon: fault parameters WW[2]:0.500000, 0.100000, 0.200000, "
                                  "0.700000"},
                                 report("after", 3, 3, load_tables)}));
}

TEST(SetQuillonPara, StartUpOverwritesEarlierTablesAndSetsTheRestoreCopies) {
    int32_t record[quillon_host::TOUCH_RECORD_FIELDS];
    // Starts from the default record so that only the first weight row and the thresholds differ
    // from it.
    std::copy(quillon_host::default_touch_record,
              quillon_host::default_touch_record + quillon_host::TOUCH_RECORD_FIELDS, record);
    // The record holds weights as whole hundredths: 25 becomes 0.25 in the tables.
    const int32_t device_row_0[4] = {25, 25, 25, 25};
    std::copy(device_row_0, device_row_0 + 4, record + 2);
    record[14] = 5;
    record[15] = 25;
    record[16] = 45;
    const tables device_tables = {
        {5, 25, 45},
        {0.25f, 0.25f, 0.25f, 0.25f, 0.1f, 0.1f, 0.2f, 0.6f, 0.0f, 0.1f, 0.2f, 0.7f},
    };

    setQuillonPara(rising, quarters, 3, 4);
    qt::use_device(record);
    qt::feed(qt::event(0, 0, EV_SYN, SYN_REPORT, 0));
    EXPECT_EQ(current_tables(), report("before", 4, 4, device_tables));

    // Replaces the tables once more so that the restore has something to undo. It must bring back
    // the device record's values, not the load values, which shows that start-up also set the
    // restore copies.
    setQuillonPara(rising, quarters, 3, 4);
    qt::log_capture log;
    setQuillonPara(nullptr, nullptr, -1, -1);
    const strings lines = log.lines();
    EXPECT_EQ(strings(lines.end() - 4, lines.end()), report("after", -1, -1, device_tables));
}

TEST(SetQuillonPara, TheFilterTakesNewTablesFromItsNextSampleOn) {
    qt::start_library(true);
    qt::feed(qt::event(0, 0, EV_KEY, BTN_TOUCH, 1));
    for (int k = 0; k < 4; ++k) {
        // Steps of 5 px every 16 ms, which the two later samples at 64 and 80 ms continue, so the
        // speed stays the same and only the tables change.
        qt::feed(qt::at_ms(16 * k, EV_ABS, qt::X, 100 + 5 * k));
    }
    // The steady movement measures 2 cm/s: no longer below the first
    // threshold, so class 1 with its own weights.
    const int32_t threshold[1] = {2};
    // The whole weight is on one entry and the sum is 1, so the row check lets the request
    // through.
    const float row[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    setQuillonPara(threshold, row, 1, 4);
    qt::log_capture log;
    qt::feed(qt::at_ms(64, EV_ABS, qt::X, 120));
    // Restored between two samples: the one at 64 ms has used the new threshold, and the one at 80
    // ms must be back to the old.
    setQuillonPara(nullptr, nullptr, -1, -1);
    qt::feed(qt::at_ms(80, EV_ABS, qt::X, 125));
    strings classes;
    for (const std::string& line : log.lines()) {
        if (line.rfind("D/Quillon: : veloc:", 0) == 0) {
            classes.push_back(line);
        }
    }
    // The printed values are thresholds, not the measured 2 cm/s: 30 is the second one, which the
    // one-threshold copy left in place, and 10 is the restored first one, with the movement in the
    // lowest class again.
    EXPECT_EQ(classes, (strings{
                           "D/Quillon: : veloc:30, p_dir:0xf, n_dir:0x0",
                           "D/Quillon: : veloc:10, p_dir:0xf, n_dir:0x0, orgin_p_dir:0xf, "
                           "orgin_n_dir:0x0",
                       }));
}
