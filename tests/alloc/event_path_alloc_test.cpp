// The event path allocates nothing: long replays of touch strokes through
// the entry point, with and without tracing, count no heap allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "alloc/alloc_counter.h"
#include "quillon_host/log_sink.h"
#include "quillon_host/touch_driver.h"
#include "support/library.h"

namespace {

// A long stream of strokes of every kind the library treats differently:
// slow drags, fast flings (past the prediction's speed limit), a resting
// finger with jitter, a second finger joining in, and frames that repeat a
// time stamp. Frames every 8 ms, in the kernel's order.
std::vector<input_event> strokes(int count) {
    qt::touch_stream stream(5000, 8);
    uint32_t seed = 7u;
    auto noise = [&seed](int32_t amplitude) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 16) % static_cast<uint32_t>(2 * amplitude + 1)) -
               amplitude;
    };
    for (int s = 0; s < count; ++s) {
        const int kind = s % 5;
        int32_t x = 300 + 7 * s % 200;
        int32_t y = 900;
        stream.down(x, y, 10 + s);
        for (int f = 1; f < 50; ++f) {
            stream.wait((kind == 4 && f % 7 == 0) ? 0 : 8);
            switch (kind) {
                case 0:
                    x += 3 + noise(1);
                    y += 2 + noise(1);
                    break;  // slow drag
                case 1:
                    y -= f < 12 ? 6 * f : 80;
                    x += 4;
                    break;  // fling
                case 2:
                    x += noise(2);
                    y += noise(2);
                    break;  // resting finger
                default:
                    x += 9 + noise(3);
                    y -= 5 + noise(3);
                    break;  // medium drag
            }
            stream.position(x, y);
            if (kind == 3 && f == 30) {
                // A second finger: the filter and the prediction stand aside.
                stream.event(EV_ABS, ABS_MT_TRACKING_ID, 500 + s);
            }
            stream.sync();
        }
        stream.up().wait(200);
    }
    return qt::input_events(stream.events());
}

struct replay_result {
    alloc_count::totals heap;  // counted inside the entry point only
    size_t moved;              // coordinates whose value the library changed
};

// Runs every event through the entry point, counting the heap calls made
// during the calls alone.
replay_result replay(const std::vector<input_event>& events) {
    replay_result r{{0, 0}, 0};
    for (const input_event& original : events) {
        input_event e = original;
        const alloc_count::totals before = alloc_count::now();
        touch_driver_event_filter(&e);
        const alloc_count::totals after = alloc_count::now();
        r.heap.allocations += after.allocations - before.allocations;
        r.heap.releases += after.releases - before.releases;
        r.moved += e.value != original.value ? 1 : 0;
    }
    return r;
}

// A sink that reads each message and keeps nothing: it allocates nothing.
size_t messages = 0;
size_t characters = 0;
void count_message(void*, int, const char*, const char* text) {
    ++messages;
    characters += std::strlen(text);
}

#define SKIP_WITHOUT_COUNTER()                                            \
    if (!alloc_count::available()) {                                      \
        GTEST_SKIP() << "the sanitizer of this build owns the allocator"; \
    }

TEST(AllocCounter, SeesAllocationsOfTheProgramAndOfSharedLibraries) {
    SKIP_WITHOUT_COUNTER();
    alloc_count::totals before = alloc_count::now();
    std::vector<int>* v = new std::vector<int>(100);
    // The pointer escapes, so the compiler cannot drop the pair.
    asm volatile("" : : "r"(v) : "memory");
    delete v;
    alloc_count::totals after = alloc_count::now();
    EXPECT_EQ(after.allocations - before.allocations, 2u) << "operator new, in the program";
    EXPECT_EQ(after.releases - before.releases, 2u);

    const std::string text(200, 'x');
    before = alloc_count::now();
    // brief_line builds a std::string inside the host library.
    const size_t length = quillon_host::brief_line(6, "Quillon", text.c_str()).size();
    after = alloc_count::now();
    EXPECT_GE(after.allocations - before.allocations, 1u) << "in a shared library";
    EXPECT_EQ(length, 211u);
}

TEST(EventPathAllocations, NoneAtAnyPredictionLevel) {
    SKIP_WITHOUT_COUNTER();
    const std::vector<input_event> events = strokes(200);
    quillon_host::set_log_sink(&count_message, nullptr);
    qt::start_library();
    for (int32_t level : {0, 1, 2, 3}) {
        setZephyrLevel(level);
        const replay_result r = replay(events);
        EXPECT_EQ(r.heap.allocations, 0u) << "level " << level;
        EXPECT_EQ(r.heap.releases, 0u) << "level " << level;
        EXPECT_GT(r.moved, events.size() / 10) << "the filter ran, level " << level;
    }
}

TEST(EventPathAllocations, NoneWhileTracingIntoASinkThatKeepsNothing) {
    SKIP_WITHOUT_COUNTER();
    const std::vector<input_event> events = strokes(40);
    quillon_host::set_log_sink(&count_message, nullptr);
    qt::start_library(true);
    setZephyrLevel(1);
    messages = 0;
    const replay_result r = replay(events);
    EXPECT_EQ(r.heap.allocations, 0u);
    EXPECT_EQ(r.heap.releases, 0u);
    EXPECT_GT(messages, 10 * events.size() / 3) << "every coordinate was traced";
    EXPECT_GT(characters, 0u);
}

TEST(EventPathAllocations, NoneAfterTheFilterTablesWereReplaced) {
    SKIP_WITHOUT_COUNTER();
    // The first event after a replacement refreshes the filter's copy of
    // the tables under the lock.
    const std::vector<input_event> events = strokes(10);
    quillon_host::set_log_sink(&count_message, nullptr);
    qt::start_library();
    const int32_t thresholds[3] = {5, 20, 35};
    const float weights[12] = {0.25f, 0.25f, 0.25f, 0.25f, 0.1f, 0.2f,
                               0.3f,  0.4f,  0.0f,  0.0f,  0.5f, 0.5f};
    for (int round = 0; round < 4; ++round) {
        if (round % 2 == 0) {
            setQuillonPara(thresholds, weights, 3, 4);
        } else {
            setQuillonPara(nullptr, nullptr, -1, -1);
        }
        const replay_result r = replay(events);
        EXPECT_EQ(r.heap.allocations, 0u) << "round " << round;
        EXPECT_EQ(r.heap.releases, 0u) << "round " << round;
    }
}

TEST(EventPathAllocations, NoneOnThePassivePath) {
    SKIP_WITHOUT_COUNTER();
    const std::vector<input_event> events = strokes(20);
    quillon_host::set_log_sink(&count_message, nullptr);
    quillon_host::touch_set_mode(quillon_host::touch_mode::absent);
    qt::feed(qt::at_ms(0, EV_SYN, SYN_REPORT, 0));  // the start-up fails
    for (int32_t trace : {0, 1}) {
        setQuillonLogEnable(trace);
        messages = 0;
        const replay_result r = replay(events);
        EXPECT_EQ(r.heap.allocations, 0u) << "tracing " << trace;
        EXPECT_EQ(r.moved, 0u);
        EXPECT_EQ(messages > 0, trace == 1);
    }
}

}  // namespace
