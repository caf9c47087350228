// The tuning calls on other threads while events are filtered: no data race
// (run under ThreadSanitizer), and every filtered sample sees one complete
// set of tables, never a mixture of an old and a new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "quillon_host/log_sink.h"
#include "support/library.h"

namespace {

void discard(void*, int, const char*, const char*) {}

// Two table sets that send the test stroke through different rows:
// set A keeps it in class 0 (row 0 = 0.1, 0.2, 0.3, 0.4), set B lifts it to
// class 1 (row 1 = 0.4, 0.3, 0.2, 0.1). The row each set leaves unused puts
// all weight on the current interval, so any mixture of the two sets, or a
// row caught half-written, gives an estimate neither set gives.
const int32_t velocity_a[3] = {100, 200, 300};
const float weights_a[12] = {0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.0f,
                             0.0f, 1.0f, 0.1f, 0.2f, 0.3f, 0.4f};
const int32_t velocity_b[3] = {5, 200, 300};
const float weights_b[12] = {0.0f, 0.0f, 0.0f, 1.0f, 0.4f, 0.3f,
                             0.2f, 0.1f, 0.1f, 0.2f, 0.3f, 0.4f};

// Samples 10 s apart (displacement mode, about 6 cm/s), displacements of
// 10, 100, 1000 and 10000 pixels: each weight shows in its own digit.
const int32_t stroke[5] = {0, 10, 110, 1110, 11110};
const int32_t output_a = 1110 + 4321;  // also what the load-time tables give
const int32_t output_b = 1110 + 1234;

struct writers {
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::vector<std::thread> threads;

    template <typename F>
    void run(F call) {
        threads.emplace_back([this, call] {
            for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                call(i);
                rounds.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    // Lets every thread make some calls before the first event.
    void wait_for(int calls) {
        while (rounds.load(std::memory_order_relaxed) < calls) {
            std::this_thread::yield();
        }
    }
    void join() {
        stop.store(true, std::memory_order_relaxed);
        for (std::thread& t : threads) {
            t.join();
        }
    }
};

// One gesture: touch-down, four filling samples, one filtered sample.
int32_t filtered_gesture() {
    qt::feed(qt::event(0, 0, EV_KEY, BTN_TOUCH, 1));
    for (int k = 0; k < 4; ++k) {
        qt::feed(qt::event(10 * k, 0, EV_ABS, qt::X, stroke[k]));
    }
    const int32_t value = qt::feed(qt::event(40, 0, EV_ABS, qt::X, stroke[4]));
    qt::feed(qt::event(41, 0, EV_KEY, BTN_TOUCH, 0));
    return value;
}

// What filtered_gesture() gives, single-threaded, with each table set the
// writers of EveryTuningCallRacesWithTheEventStream can leave in place (set
// A, set B, the restore copies; its partial copies end in B or, failing the
// row check, in the restore copies), with the prediction off and at each of
// its latencies.
std::vector<int32_t> outcomes_of_whole_table_sets() {
    std::vector<int32_t> outcomes;
    for (int set = 0; set < 3; ++set) {
        for (int level = 0; level < 4; ++level) {
            if (set == 0) {
                setQuillonPara(velocity_a, weights_a, 3, 4);
            } else if (set == 1) {
                setQuillonPara(velocity_b, weights_b, 3, 4);
            } else {
                setQuillonPara(nullptr, nullptr, -1, -1);
            }
            setZephyrLevel(level);
            outcomes.push_back(filtered_gesture());
        }
    }
    setQuillonPara(nullptr, nullptr, -1, -1);
    setZephyrLevel(0);
    return outcomes;
}

}  // namespace

TEST(TuningThreads, FilteredSamplesNeverSeeHalfReplacedTables) {
    quillon_host::set_log_sink(&discard, nullptr);
    qt::use_default_device();
    writers w;
    w.run([](int i) {
        if (i % 2 == 0) {
            setQuillonPara(velocity_a, weights_a, 3, 4);
        } else {
            setQuillonPara(velocity_b, weights_b, 3, 4);
        }
    });
    w.run([](int i) {
        if (i % 3 == 0) {
            setQuillonPara(nullptr, nullptr, -1, -1);
        } else {
            setQuillonPara(velocity_b, weights_b, 3, 4);
        }
    });
    w.run([](int i) { setQuillonLogEnable(i % 2); });
    w.run([](int) { setZephyrLevel(0); });
    w.wait_for(200);

    int a = 0;
    int b = 0;
    int other = 0;
    for (int g = 0; g < 1000; ++g) {
        const int32_t value = filtered_gesture();
        if (value == output_a) {
            ++a;
        } else if (value == output_b) {
            ++b;
        } else {
            ++other;
        }
    }
    w.join();
    EXPECT_EQ(other, 0);
    EXPECT_GT(a + b, 0);
    quillon_host::set_log_sink(nullptr, nullptr);
}

// Every tuning call at once against a two-axis stream; after each stream
// gesture, a filtered sample must still give what one whole table set gives.
TEST(TuningThreads, EveryTuningCallRacesWithTheEventStream) {
    quillon_host::set_log_sink(&discard, nullptr);
    qt::use_default_device();
    const std::vector<int32_t> outcomes = outcomes_of_whole_table_sets();
    writers w;
    w.run([](int i) {
        switch (i % 5) {
            case 0: setQuillonPara(velocity_a, weights_a, 3, 4); break;
            case 1: setQuillonPara(velocity_b, weights_b, 2, 3); break;
            case 2: setQuillonPara(nullptr, nullptr, -1, -1); break;
            case 3: setQuillonPara(velocity_a, nullptr, 2, 4); break;  // refused
            default: setQuillonPara(velocity_b, weights_b, 3, 4); break;
        }
    });
    w.run([](int i) { setZephyrLevel(i % 4); });
    w.run([](int i) { setQuillonLogEnable(i % 3 == 0 ? 1 : 0); });
    w.wait_for(100);

    int unexpected = 0;
    for (int g = 0; g < 300; ++g) {
        qt::feed(qt::event(g, 0, EV_KEY, BTN_TOUCH, 1));
        for (int k = 0; k < 12; ++k) {
            const int32_t ms = 16 * k;
            qt::feed(qt::event(g, ms * 1000, EV_ABS, qt::X, 100 + 7 * k));
            qt::feed(qt::event(g, ms * 1000, EV_ABS, qt::Y, 900 - 5 * k));
            qt::feed(qt::event(g, ms * 1000, EV_SYN, SYN_REPORT, 0));
        }
        qt::feed(qt::event(g, 999000, EV_KEY, BTN_TOUCH, 0));
        const int32_t value = filtered_gesture();
        if (std::find(outcomes.begin(), outcomes.end(), value) == outcomes.end()) {
            ++unexpected;
        }
    }
    w.join();
    EXPECT_EQ(unexpected, 0);
    quillon_host::set_log_sink(nullptr, nullptr);
}
