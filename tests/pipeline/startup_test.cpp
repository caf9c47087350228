// Start-up from the touch driver's record, the platform's prediction level
// and setZephyrLevel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillon_host/properties.h"
#include "quillon_host/touch_driver.h"
#include "support/library.h"

using quillon_host::default_touch_record;
using quillon_host::TOUCH_RECORD_FIELDS;
using strings = std::vector<std::string>;

namespace {

// Wraps the array so that a record can be returned and copied by value. As the tests below use it,
// field 0 is the enable status, 1 the density, 2 to 13 three rows of four weights, and 14 to 16
// the three thresholds.
struct record {
    int32_t fields[TOUCH_RECORD_FIELDS];
};

record default_record() {
    record r;
    for (int i = 0; i < TOUCH_RECORD_FIELDS; ++i) {
        r.fields[i] = default_touch_record[i];
    }
    return r;
}

// Runs the start-up with `r` through one event and returns its messages.
strings start_with(const record& r) {
    // The capture must exist before the event is fed, because the first event is what runs the
    // start-up. SYN_REPORT is used since it starts no gesture and leaves no trace of its own.
    qt::log_capture log;
    qt::use_device(r.fields);
    qt::feed(qt::event(1, 0, EV_SYN, SYN_REPORT, 0));
    return log.lines();
}

// The two lines that echo a row as it was read. They are printed before the row is judged, so a
// refused row has them too.
strings messages_of_row(int row, const int32_t w[4], int32_t threshold) {
    return {
        "E/Quillon:  param:filter.w_w[" + std::to_string(row) + "]:" + std::to_string(w[0]) + "," +
            std::to_string(w[1]) + "," + std::to_string(w[2]) + "," + std::to_string(w[3]),
        "E/Quillon:  param:filter.VECLOCITY_THRESHOLD[" + std::to_string(row) +
            "]:" + std::to_string(threshold),
    };
}

}  // namespace

TEST(Startup, DefaultRecordInstallsTheLoadTimeTablesWithEveryMessageInOrder) {
    // Per row: the raw weights, the threshold, then the four weights as fractions. The weights are
    // percentages, so 10,20,30,40 becomes 0.1 to 0.4. The density and the closing message follow
    // the last row, and the comparison covers the whole log, so an extra line fails it as well.
    const strings expected = {
        "E/Quillon:  param:filter.w_w[0]:10,20,30,40",
        "E/Quillon:  param:filter.VECLOCITY_THRESHOLD[0]:10",
        "E/Quillon:  param:filter.w_w[0][0]:0.100000",
        "E/Quillon:  param:filter.w_w[0][1]:0.200000",
        "E/Quillon:  param:filter.w_w[0][2]:0.300000",
        "E/Quillon:  param:filter.w_w[0][3]:0.400000",
        "E/Quillon:  param:filter.w_w[1]:10,10,20,60",
        "E/Quillon:  param:filter.VECLOCITY_THRESHOLD[1]:30",
        "E/Quillon:  param:filter.w_w[1][0]:0.100000",
        "E/Quillon:  param:filter.w_w[1][1]:0.100000",
        "E/Quillon:  param:filter.w_w[1][2]:0.200000",
        "E/Quillon:  param:filter.w_w[1][3]:0.600000",
        "E/Quillon:  param:filter.w_w[2]:0,10,20,70",
        "E/Quillon:  param:filter.VECLOCITY_THRESHOLD[2]:40",
        "E/Quillon:  param:filter.w_w[2][0]:0.000000",
        "E/Quillon:  param:filter.w_w[2][1]:0.100000",
        "E/Quillon:  param:filter.w_w[2][2]:0.200000",
        "E/Quillon:  param:filter.w_w[2][3]:0.700000",
        "E/Quillon:  param: TOUCH_PIXEL_DENSITY:146, enable status:1",
        "E/Quillon: :init success version:Quillon-zephyr-v2, latency_custom: 30.000000, zephyr_enable:0",
    };
    EXPECT_EQ(start_with(default_record()), expected);
    // The device is opened once and closed again by the end of the start-up.
    EXPECT_EQ(quillon_host::touch_open_count(), 1);
    EXPECT_EQ(quillon_host::touch_open_descriptors(), 0);
}

TEST(Startup, WeightRowsAreJudgedOneByOne) {
    record r = default_record();
    // The sum alone decides. 25 + 25 + 25 + 26 is 101, so this row is refused; 150 - 50 + 0 + 0 is
    // 100, so the next one is taken in spite of its negative weight.
    const int32_t rejected[4] = {25, 25, 25, 26};
    const int32_t negative[4] = {150, -50, 0, 0};
    for (int j = 0; j < 4; ++j) {
        r.fields[2 + j] = rejected[j];
        r.fields[6 + j] = negative[j];
    }
    const strings lines = start_with(r);
    strings expected = messages_of_row(0, rejected, 10);
    // A refused row gets this line in place of its four fractions, and the start-up goes on with
    // the next row.
    expected.push_back("E/Quillon:  param:filter.w_w is not fitable:");
    const strings row1 = messages_of_row(1, negative, 30);
    expected.insert(expected.end(), row1.begin(), row1.end());
    expected.push_back("E/Quillon:  param:filter.w_w[1][0]:1.500000");
    expected.push_back("E/Quillon:  param:filter.w_w[1][1]:-0.500000");
    expected.push_back("E/Quillon:  param:filter.w_w[1][2]:0.000000");
    expected.push_back("E/Quillon:  param:filter.w_w[1][3]:0.000000");
    ASSERT_GE(lines.size(), expected.size());
    // Compares the beginning of the log, up to the end of row 1. The size check above keeps the
    // end iterator within the messages.
    EXPECT_EQ(strings(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
}

TEST(Startup, WeightSumWrapsAsA32BitInteger) {
    // 2^31 + 2^31 + 100 wraps to 100: the row is taken.
    record r = default_record();
    // As 32-bit numbers the two INT32_MIN cancel out, which leaves 60 + 40.
    const int32_t row[4] = {INT32_MIN, INT32_MIN, 60, 40};
    for (int j = 0; j < 4; ++j) {
        r.fields[2 + j] = row[j];
    }
    const strings lines = start_with(r);
    EXPECT_EQ(lines[2], "E/Quillon:  param:filter.w_w[0][0]:-21474836.000000");
    EXPECT_EQ(lines[5], "E/Quillon:  param:filter.w_w[0][3]:0.400000");
}

// Three thresholds and whether the start-up should take them as a set.
struct threshold_case {
    int32_t t[3];
    bool taken;
};

class StartupThresholds : public testing::TestWithParam<threshold_case> {};

TEST_P(StartupThresholds, AreTakenOnlyWhenStrictlyRisingAsUnsignedNumbers) {
    const threshold_case c = GetParam();
    record r = default_record();
    for (int i = 0; i < 3; ++i) {
        r.fields[14 + i] = c.t[i];
    }
    // The set is judged as a whole but reported with each of the three rows, so a refusal shows up
    // three times, not once.
    int rejections = 0;
    strings lines = start_with(r);
    for (const std::string& line : lines) {
        rejections += line == "E/Quillon:  param:filter.VECLOCITY_THRESHOLD is not fitable:";
    }
    EXPECT_EQ(rejections, c.taken ? 0 : 3);
    // Each rejection closes its row's group, after the row's weights.
    if (!c.taken) {
        // Two echo lines and four weights come before it, which makes it index 6.
        EXPECT_EQ(lines[6], "E/Quillon:  param:filter.VECLOCITY_THRESHOLD is not fitable:");
    }
}

// -1 read as unsigned is 4294967295. In first place it is larger than its successor and the set is
// refused; in last place it is the largest and the set is taken. The case 10, 10, 40 shows that
// equal neighbours are refused.
INSTANTIATE_TEST_SUITE_P(Cases, StartupThresholds,
                         testing::Values(threshold_case{{10, 30, 40}, true},
                                         threshold_case{{10, 40, 30}, false},
                                         threshold_case{{10, 10, 40}, false},
                                         threshold_case{{-1, 30, 40}, false},
                                         threshold_case{{10, 30, -1}, true}));

TEST(Startup, DensityIsInstalledUncheckedAndUsedAtTheNextTouchDown) {
    struct density_case {
        int32_t density;
        int32_t distance;
        float speed;
    };
    // 147 * 0.5 is 73.5, cut to 73 and thus the same as for the default density. The speed, 147 *
    // 20 / 1000 = 2.94 against 2.92, is what shows that the new density is in use.
    const density_case cases[] = {{147, 73, 2.94f}};
    for (const density_case& c : cases) {
        record r = default_record();
        r.fields[1] = c.density;
        qt::use_device(r.fields);
        qt::feed(qt::at_ms(0, EV_SYN, SYN_REPORT, 0));
        // The start-up itself leaves the load-time limits.
        EXPECT_EQ(MAX_PREDICTED_DISTANCE[0], 73);
        EXPECT_EQ(max_speed_so_far[0], 2.92f);
        // The limits are worked out from the density at the touch-down, so the new values can't be
        // seen before this event.
        qt::feed(qt::at_ms(1, EV_KEY, BTN_TOUCH, 1));
        for (int axis = 0; axis < 2; ++axis) {
            EXPECT_EQ(MAX_PREDICTED_DISTANCE[axis], c.distance);
            EXPECT_EQ(max_speed_so_far[axis], c.speed);
        }
    }
}

class StartupDensity : public testing::TestWithParam<int32_t> {};

TEST_P(StartupDensity, ZeroOrNegativeDensityIsKept) {
    const int32_t density = GetParam();
    record r = default_record();
    r.fields[1] = density;
    const strings lines = start_with(r);
    // The line before the last, since the closing success message follows it.
    EXPECT_EQ(lines[lines.size() - 2], "E/Quillon:  param: TOUCH_PIXEL_DENSITY:" +
                                           std::to_string(density) + ", enable status:1");
    qt::feed(qt::at_ms(1, EV_KEY, BTN_TOUCH, 1));
    // d * 0.5 truncated toward zero; (d * 20) / 1000 in single precision.
    EXPECT_EQ(MAX_PREDICTED_DISTANCE[1], static_cast<int32_t>(density * 0.5));
    EXPECT_EQ(max_speed_so_far[1], (static_cast<float>(density) * 20.0f) / 1000.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupDensity, testing::Values(0, -3, -146));

// A failed start-up: the library stays passive, the device is never tried
// again, and every later event passes unchanged with the two gate traces.
struct failure_case {
    const char* name;
    // Sets up the failing device. It takes no arguments, so variants of one failure need a small
    // function each.
    void (*arrange)();
    const char* message;
};

class StartupFailure : public testing::TestWithParam<failure_case> {};

TEST_P(StartupFailure, LeavesTheLibraryPassiveForGood) {
    const failure_case c = GetParam();
    // Has to run before the first event, as the start-up happens there and is not repeated.
    c.arrange();
    setQuillonLogEnable(1);
    qt::log_capture log;
    // The failure costs the caller nothing: the event's value comes back as it was. The first
    // event logs the cause, the later ones the stored state -1.
    EXPECT_EQ(qt::feed(qt::at_ms(0, EV_KEY, BTN_TOUCH, 1)), 1);
    EXPECT_EQ(log.take(), (strings{c.message, "D/Quillon:  not  touch filter"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(qt::feed(qt::at_ms(8 * i, EV_ABS, qt::X, 100 + 50 * i)), 100 + 50 * i);
        EXPECT_EQ(log.take(), (strings{"D/Quillon: :filter is disable or not support:-1",
                                       "D/Quillon:  not  touch filter"}));
    }
    // Four events have been fed by now, yet the count stands at 1, even where the device was
    // absent. No descriptor stays open after an ioctl error either.
    EXPECT_EQ(quillon_host::touch_open_count(), 1);
    EXPECT_EQ(quillon_host::touch_open_descriptors(), 0);
    // Nothing of the record was installed.
    qt::feed(qt::at_ms(100, EV_KEY, BTN_TOUCH, 1));
    // The density of 300 that the disabled devices answer with would give 150 here.
    EXPECT_EQ(MAX_PREDICTED_DISTANCE[0], 73);
}

void no_device() {
    quillon_host::touch_set_mode(quillon_host::touch_mode::absent);
}
void ioctl_fails() {
    quillon_host::touch_set_mode(quillon_host::touch_mode::ioctl_error);
}
// A device that answers with `enable` other than 1 (and a density that
// must not be installed).
void device_with_enable(int32_t enable) {
    int32_t fields[TOUCH_RECORD_FIELDS];
    for (int i = 0; i < TOUCH_RECORD_FIELDS; ++i) {
        fields[i] = default_touch_record[i];
    }
    // Field 0 is the enable status. The other fields stay valid, so the refusal can come from this
    // value alone.
    fields[0] = enable;
    fields[1] = 300;
    qt::use_device(fields);
}
void disabled_0() {
    device_with_enable(0);
}
// Shows that the status is compared with 1 and not merely tested for being non-zero.
void disabled_2() {
    device_with_enable(2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    testing::Values(
        failure_case{"NoDevice", no_device,
                     "E/Quillon: Couldn't open '/dev/touch' (No such file or directory)"},
        failure_case{"IoctlError", ioctl_fails,
                     "E/Quillon: ioctl error '/dev/touch' (Inappropriate ioctl for device)"},
        failure_case{"Enable0", disabled_0, "E/Quillon: disable"},
        failure_case{"Enable2", disabled_2, "E/Quillon: disable"}),
    [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });

// The prediction level from the platform's property.
struct level_case {
    // The property's text with the two messages it must lead to. The level message shows the level
    // chosen, the final one what the start-up ended with.
    const char* name;
    const char* property;  // null: unset
    const char* level_message;
    const char* final_message;
};

class StartupPlatformLevel : public testing::TestWithParam<level_case> {};

TEST_P(StartupPlatformLevel, ComesFromTheLevelProperty) {
    const level_case c = GetParam();
    // This hardware name makes the start-up consult the level property. Both properties must be
    // set before start_with feeds the first event.
    quillon_host::set_property("ro.hardware", "qh2284");
    // An unset property is a case of its own, so null skips the call instead of setting an empty
    // text.
    if (c.property != nullptr) {
        quillon_host::set_property("sys.input.TouchZephyrLevel", c.property);
    }
    const strings lines = start_with(default_record());
    ASSERT_GE(lines.size(), 4u);
    // The level is dealt with after the record, so its messages lie between the density line and
    // the closing one. The assertion above keeps the subtraction within the log.
    const strings tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (strings{"E/Quillon:  param: TOUCH_PIXEL_DENSITY:146, enable status:1",
                             "E/Quillon: plat:qh2284", c.level_message, c.final_message}));
}

// The property is matched as text, not read as a number: " 1" and "01" fall back to level 2, as do
// "7" and an unset property. Level 0 shows the load-time latency of 30 ms with the prediction off.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupPlatformLevel,
    testing::Values(
        level_case{"Unset", nullptr,
                   "E/Quillon: setZephyrLevel latency_custom: 20.000000, zephyr_enable:1, level:2",
                   "E/Quillon: :init success version:Quillon-zephyr-v2, latency_custom: 20.000000, "
                   "zephyr_enable:1"},
        level_case{"Zero", "0",
                   "E/Quillon: setZephyrLevel latency_custom: 30.000000, zephyr_enable:0, level:0",
                   "E/Quillon: :init success version:Quillon-zephyr-v2, latency_custom: 30.000000, "
                   "zephyr_enable:0"},
        level_case{"One", "1",
                   "E/Quillon: setZephyrLevel latency_custom: 30.000000, zephyr_enable:1, level:1",
                   "E/Quillon: :init success version:Quillon-zephyr-v2, latency_custom: 30.000000, "
                   "zephyr_enable:1"},
        level_case{"Three", "3",
                   "E/Quillon: setZephyrLevel latency_custom: 10.000000, zephyr_enable:1, level:3",
                   "E/Quillon: :init success version:Quillon-zephyr-v2, latency_custom: 10.000000, "
                   "zephyr_enable:1"},
        level_case{"Seven", "7",
                   "E/Quillon: setZephyrLevel latency_custom: 20.000000, zephyr_enable:1, level:2",
                   "E/Quillon: :init success version:Quillon-zephyr-v2, latency_custom: 20.000000, "
                   "zephyr_enable:1"},
        level_case{"LeadingBlank", " 1",
                   "E/Quillon: setZephyrLevel latency_custom: 20.000000, zephyr_enable:1, level:2",
                   "E/Quillon: :init success version:Quillon-zephyr-v2, latency_custom: 20.000000, "
                   "zephyr_enable:1"},
        level_case{"LeadingZero", "01",
                   "E/Quillon: setZephyrLevel latency_custom: 20.000000, zephyr_enable:1, level:2",
                   "E/Quillon: :init success version:Quillon-zephyr-v2, latency_custom: 20.000000, "
                   "zephyr_enable:1"}),
    [](const testing::TestParamInfo<level_case>& info) { return info.param.name; });

TEST(Startup, OtherPlatformsKeepTheLevelTheHostChose) {
    quillon_host::set_property("ro.hardware", "qh2285");
    quillon_host::set_property("sys.input.TouchZephyrLevel", "1");
    // Called before the start-up, whose closing message must still show 10 ms. Had the property's
    // level 1 been applied, it would show 30. The call's own message is logged before start_with
    // begins its capture.
    setZephyrLevel(3);
    const strings lines = start_with(default_record());
    EXPECT_EQ(lines.back(),
              "E/Quillon: :init success version:Quillon-zephyr-v2, latency_custom: 10.000000, "
              "zephyr_enable:1");
    for (const std::string& line : lines) {
        // Neither the hardware name nor a level may be reported for this platform.
        EXPECT_EQ(line.find("plat:"), std::string::npos) << line;
    }
}

TEST(ZephyrLevel, FollowsTheTableOfLevels) {
    qt::log_capture log;
    setZephyrLevel(1);
    // Level 0 switches the prediction off and leaves the latency alone: it stays at 30 ms after
    // level 1 here and at 10 ms after level 7 at the end.
    setZephyrLevel(0);
    setZephyrLevel(2);
    // Numbers outside the table, below or above it, give 10 ms with the prediction on, and the
    // message repeats the number as passed. This differs from the platform property, where "7"
    // ends up as level 2 with 20 ms.
    setZephyrLevel(-1);
    setZephyrLevel(7);
    setZephyrLevel(0);
    EXPECT_EQ(log.lines(),
              (strings{
                  "E/Quillon: setZephyrLevel latency_custom: 30.000000, zephyr_enable:1, level:1",
                  "E/Quillon: setZephyrLevel latency_custom: 30.000000, zephyr_enable:0, level:0",
                  "E/Quillon: setZephyrLevel latency_custom: 20.000000, zephyr_enable:1, level:2",
                  "E/Quillon: setZephyrLevel latency_custom: 10.000000, zephyr_enable:1, level:-1",
                  "E/Quillon: setZephyrLevel latency_custom: 10.000000, zephyr_enable:1, level:7",
                  "E/Quillon: setZephyrLevel latency_custom: 10.000000, zephyr_enable:0, level:0",
              }));
}
