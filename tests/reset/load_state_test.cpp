// The host-only reset puts the whole library back as it was loaded: a
// stream run after it gives the values and messages of the same stream in
// a fresh process, and the start-up runs again. This program links the
// library's resettable archive; each test resets before it starts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quillon_host/properties.h"
#include "quillon_host/touch_driver.h"
#include "reset/load_state.h"
#include "support/library.h"

namespace {

// The exported state the reset must restore, as bytes.
std::vector<unsigned char> exported_state() {
    std::vector<unsigned char> bytes;
    const auto keep = [&bytes](const void* data, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    keep(window_weight, sizeof window_weight);
    keep(window_size_speed_limit, sizeof window_size_speed_limit);
    keep(&window_counter_limit, sizeof window_counter_limit);
    keep(&M_BOUND, sizeof M_BOUND);
    keep(window_size, sizeof window_size);
    keep(window_counter, sizeof window_counter);
    keep(start, sizeof start);
    keep(window, sizeof window);
    keep(init_speed_window, sizeof init_speed_window);
    keep(now_window_rspeed, sizeof now_window_rspeed);
    keep(pre_window_rspeed, sizeof pre_window_rspeed);
    keep(speed_diff, sizeof speed_diff);
    keep(pspeed_diff, sizeof pspeed_diff);
    keep(max_speed_so_far, sizeof max_speed_so_far);
    keep(MAX_PREDICTED_DISTANCE, sizeof MAX_PREDICTED_DISTANCE);
    keep(adj_max_d_flag, sizeof adj_max_d_flag);
    keep(aaaaa, sizeof aaaaa);
    keep(pre_event_value, sizeof pre_event_value);
    return bytes;
}

struct run {
    std::vector<int32_t> values;
    std::vector<std::string> messages;
};

// A stream that leaves state in every module: traces on, prediction on
// from the platform's property, new filter tables mid-stroke, a further
// contact, and a second stroke of a fast finger that is still down at the
// end, histories full. The device record has a density of 400 and its own
// first row; the start-up refuses its second row, which keeps the weights
// it holds.
run stroke_with_tuning() {
    run r;
    qt::log_capture log;
    const auto feed = [&r](int32_t ms, uint16_t type, uint16_t code, int32_t value) {
        r.values.push_back(qt::feed(qt::at_ms(ms, type, code, value)));
    };
    feed(0, EV_KEY, BTN_TOUCH, 1);
    setQuillonLogEnable(1);
    int32_t ms = 0;
    for (int i = 0; i < 40; ++i) {
        ms += 8;
        feed(ms, EV_ABS, ABS_MT_POSITION_X, 100 + i * i);
        feed(ms, EV_ABS, ABS_MT_POSITION_Y, 900 - 7 * i);
        feed(ms, EV_SYN, SYN_REPORT, 0);
        if (i == 20) {
            const int32_t velocity[3] = {5, 15, 25};
            const float weights[8] = {0.25f, 0.25f, 0.25f, 0.25f, 0.0f, 0.0f, 0.5f, 0.5f};
            setQuillonPara(velocity, weights, 2, 4);
        }
    }
    feed(ms, EV_ABS, ABS_MT_TRACKING_ID, 2);
    feed(ms + 8, EV_KEY, BTN_TOUCH, 1);
    for (int i = 0; i < 30; ++i) {
        ms += 8;
        feed(ms, EV_ABS, ABS_MT_POSITION_X, 3000 - 60 * i);
        feed(ms, EV_SYN, SYN_REPORT, 0);
    }
    r.messages = log.lines();
    return r;
}

const int32_t dense_device[quillon_host::TOUCH_RECORD_FIELDS] = {
    1, 400, 25, 25, 25, 25, 10, 10, 20, 59, 0, 10, 20, 70, 12, 30, 45,
};

TEST(LoadStateReset, StreamRunsAsInAFreshlyLoadedLibrary) {
    // Taken before this process used the library (each test runs alone).
    const std::vector<unsigned char> at_load = exported_state();
    qt::use_device(dense_device);
    quillon_host::set_property("ro.hardware", "qh2284");
    quillon_host::set_property("sys.input.TouchZephyrLevel", "3");
    const int opens = quillon_host::touch_open_count();

    const run first = stroke_with_tuning();
    ASSERT_NE(exported_state(), at_load);
    reset_library_to_load_state();
    EXPECT_EQ(exported_state(), at_load);
    const run second = stroke_with_tuning();

    // The start-up ran again, and everything came out the same.
    EXPECT_EQ(quillon_host::touch_open_count(), opens + 2);
    EXPECT_EQ(second.values, first.values);
    EXPECT_EQ(second.messages, first.messages);
    quillon_host::clear_properties();
    reset_library_to_load_state();
}

TEST(LoadStateReset, FailedStartUpIsForgotten) {
    reset_library_to_load_state();
    qt::log_capture log;
    quillon_host::touch_set_mode(quillon_host::touch_mode::absent);
    qt::feed(qt::event(0, 0, EV_KEY, BTN_TOUCH, 1));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines().front().find("Couldn't open"), std::string::npos);

    reset_library_to_load_state();
    qt::use_default_device();
    qt::feed(qt::event(0, 0, EV_KEY, BTN_TOUCH, 1));
    // Four samples fill the history; the fifth, a quick turn back from 130
    // to 100, is met halfway by the filter: the filter works.
    int32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        value =
            qt::feed(qt::at_ms(8 * (i + 1), EV_ABS, ABS_MT_POSITION_X, i < 4 ? 100 + 10 * i : 100));
    }
    EXPECT_EQ(value, 115);
}

}  // namespace
