// libFuzzer target for ThreadSanitizer (fuzz-tsan preset): a touch stream
// on this thread while another thread makes tuning calls, both from the
// input. The tuning calls may come from any thread at any time; a data
// race, a deadlock or a sanitizer report is a fault. The values depend on
// the interleaving and are not compared.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../library/device_option.h"
#include "../library/touch_stream.h"
#include "quillon.h"
#include "quillon_host/log_sink.h"
#include "reset/load_state.h"

namespace {

void discard_message(void*, int, const char*, const char*) {}

// Calls within the limits setQuillonPara sets its callers, so that every
// list is as long as what the call reads.
void tuning_calls(std::vector<uint8_t> bytes) {
    FuzzedDataProvider in(bytes.data(), bytes.size());
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: setZephyrLevel(in.ConsumeIntegralInRange<int32_t>(-1, 4)); break;
            case 1: setQuillonLogEnable(in.ConsumeIntegralInRange<int32_t>(0, 1)); break;
            case 2: setQuillonPara(nullptr, nullptr, -1, -1); break;
            default: {
                const int32_t phase = in.ConsumeIntegralInRange<int32_t>(0, 3);
                const int32_t point_count = in.ConsumeIntegralInRange<int32_t>(0, 4);
                int32_t velocity[3];
                float weights[12];
                for (int32_t& v : velocity) {
                    v = in.ConsumeIntegralInRange<int32_t>(0, 12) * 5;
                }
                for (float& w : weights) {
                    w = static_cast<float>(in.ConsumeIntegralInRange<int>(0, 10)) * 0.1f;
                }
                setQuillonPara(velocity, weights, phase, point_count);
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    if (!fuzz::install_device_option(std::getenv("QUILLON_FUZZ_DEVICE"), error)) {
        std::fprintf(stderr, "fuzz_tuning_race: %s\n", error.c_str());
        std::exit(2);
    }
    quillon_host::set_log_sink(&discard_message, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte tells how much of the rest is the tuning thread's.
    if (size == 0) {
        return 0;
    }
    const size_t tuning_size = (size - 1) * data[0] / 255;
    reset_library_to_load_state();
    std::thread tuner(tuning_calls, std::vector<uint8_t>(data + 1, data + 1 + tuning_size));
    fuzz::run_outcome outcome;
    fuzz::run_touch_stream(data + 1 + tuning_size, size - 1 - tuning_size, outcome, false);
    tuner.join();
    return 0;
}
