// libFuzzer target of the library: a touch stream with tuning calls, taken
// from the input, through the library's entry points (see touch_stream.h).
//
// The device behind "/dev/touch" is chosen once per process (see
// device_option.h). Every input starts from the library's state at load,
// start-up not yet attempted, so that an input that fails fails alone.
// One execution in 32, the first of the process among them (so that a saved
// input run alone gets every check; every input with
// QUILLON_FUZZ_COMPARE_ALL=1), runs the input twice, and both runs must give
// the same values and the same messages: a difference means state that
// outlived the reset or a result that depends on something besides the
// stream. The choice goes by the count of executions, not by the input's
// bytes: inputs of the twice-run kind would otherwise gather in the corpus
// for the coverage of the message formatting they reach. The other
// executions run the input once, and its messages are not formatted: the
// library's traced calls are made all the same, at a fraction of the cost.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device_option.h"
#include "quillon.h"
#include "quillon_host/log_sink.h"
#include "reset/load_state.h"
#include "touch_stream.h"

namespace {

// The exported variables as at load, before the first input ran.
struct exported_state {
    float window_weight[4];
    float window_size_speed_limit[2];
    int32_t window_counter_limit;
    float M_BOUND;
    int32_t window_size[2];
    int32_t window_counter[2];
    int32_t start[2];
    int32_t window[2];
    float init_speed_window[2];
    float now_window_rspeed[2];
    float pre_window_rspeed[2];
    float speed_diff[2];
    float pspeed_diff[2];
    float max_speed_so_far[2];
    int32_t MAX_PREDICTED_DISTANCE[2];
    int32_t adj_max_d_flag[2];
    float aaaaa[2];
    int32_t pre_event_value[2];
};

#define QUILLON_EXPORTED_STATE(KEEP) \
    KEEP(window_weight);             \
    KEEP(window_size_speed_limit);   \
    KEEP(window_counter_limit);      \
    KEEP(M_BOUND);                   \
    KEEP(window_size);               \
    KEEP(window_counter);            \
    KEEP(start);                     \
    KEEP(window);                    \
    KEEP(init_speed_window);         \
    KEEP(now_window_rspeed);         \
    KEEP(pre_window_rspeed);         \
    KEEP(speed_diff);                \
    KEEP(pspeed_diff);               \
    KEEP(max_speed_so_far);          \
    KEEP(MAX_PREDICTED_DISTANCE);    \
    KEEP(adj_max_d_flag);            \
    KEEP(aaaaa);                     \
    KEEP(pre_event_value)

exported_state take_exported_state() {
    exported_state s;
#define KEEP(name) std::memcpy(&s.name, &::name, sizeof s.name)
    QUILLON_EXPORTED_STATE(KEEP);
#undef KEEP
    return s;
}

exported_state at_load;
bool compare_every_input = false;

uint64_t executions = 0;

// Whether this execution runs its input twice.
bool compared() {
    return compare_every_input || executions++ % 32 == 0;
}

void check_reset() {
    const exported_state now = take_exported_state();
#define SAME(name)                                                                           \
    if (std::memcmp(&now.name, &at_load.name, sizeof now.name) != 0) {                       \
        std::fprintf(stderr, "after the reset, %s differs from its value at load\n", #name); \
        std::abort();                                                                        \
    }
    QUILLON_EXPORTED_STATE(SAME);
#undef SAME
}

fuzz::run_outcome run_once(const uint8_t* data, size_t size, bool with_messages) {
    reset_library_to_load_state();
    check_reset();
    fuzz::run_outcome outcome;
    fuzz::collect_messages_into(with_messages ? &outcome : nullptr);
    fuzz::run_touch_stream(data, size, outcome);
    fuzz::collect_messages_into(nullptr);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    at_load = take_exported_state();
    std::string error;
    if (!fuzz::install_device_option(std::getenv("QUILLON_FUZZ_DEVICE"), error)) {
        std::fprintf(stderr, "fuzz_library: %s\n", error.c_str());
        std::exit(2);
    }
    const char* every = std::getenv("QUILLON_FUZZ_COMPARE_ALL");
    compare_every_input = every != nullptr && std::strcmp(every, "1") == 0;
    fuzz::receive_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!compared()) {
        run_once(data, size, false);
        return 0;
    }
    const fuzz::run_outcome first = run_once(data, size, true);
    const fuzz::run_outcome second = run_once(data, size, true);
    if (first.values != second.values) {
        size_t i = 0;
        while (i < first.values.size() && i < second.values.size() &&
               first.values[i] == second.values[i]) {
            ++i;
        }
        std::fprintf(stderr, "a second run of the input gave other values, from event %zu on\n", i);
        std::abort();
    }
    if (first.message_count != second.message_count || first.message_hash != second.message_hash) {
        std::fprintf(stderr, "a second run of the input wrote other messages (%llu, then %llu)\n",
                     static_cast<unsigned long long>(first.message_count),
                     static_cast<unsigned long long>(second.message_count));
        std::abort();
    }
    return 0;
}
