// Replays one case over one stream a given number of times, for counting
// instructions with callgrind. The start-up and the case's set-up run
// before the instrumented part:
//
//   valgrind --tool=callgrind --instr-atstart=no
//       --toggle-collect='*touch_driver_event_filter*'
//       quillon_profile filter mix 200
//
// prints the number of events (and of coordinate events among them) replayed
// and a hash of the output values;
// callgrind's total divided by the number of events is the cost per event
// inside the collected function. The ARM build counts the same calls under
// qemu-arm with the project's instruction counter (qemu/insn_count.c):
//
//   qemu-arm -plugin build/bench/bench/qemu/libquillon_insn_count.so,out=FILE
//       build/bench-arm/bench/quillon_profile filter mix 50
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cases.h"
#include "counted_call.h"
#include "strokes.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

int main(int argc, char** argv) {
    using namespace quillon_bench;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CASE STREAM REPLAYS\n", argv[0]);
        return 2;
    }
    const std::string case_name = argv[1];
    const std::string stream_name = argv[2];
    const long replays = std::strtol(argv[3], nullptr, 10);

    const library_start how =
        case_name == "passive" ? library_start::passive : library_start::active;
    if (!start_library(how)) {
        std::fprintf(stderr, "the library's start-up did not go as asked\n");
        return 1;
    }
    const bench_case* chosen = nullptr;
    const std::vector<bench_case> cases = cases_for(how);
    for (const bench_case& c : cases) {
        if (case_name == c.name) {
            chosen = &c;
        }
    }
    const event_stream* stream = nullptr;
    const std::vector<event_stream> streams = touch_streams();
    for (const event_stream& s : streams) {
        if (stream_name == s.name) {
            stream = &s;
        }
    }
    if (chosen == nullptr || stream == nullptr || replays < 1) {
        std::fprintf(stderr, "unknown case or stream, or no replay\n");
        return 2;
    }
    const event_stream events = chosen->idle_streams ? without_touch_keys(*stream) : *stream;

    chosen->enter();
    volatile event_call call = chosen->call;
    // A hash of every output value: equal runs give equal hashes.
    uint32_t hash = 2166136261u;
    CALLGRIND_START_INSTRUMENTATION;
    for (long r = 0; r < replays; ++r) {
        for (const input_event& original : events.events) {
            input_event e = original;
            counted_call(call, &e);
            hash = (hash ^ static_cast<uint32_t>(e.value)) * 16777619u;
        }
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    chosen->leave();
    // Where the library was loaded, for placing a profile's addresses.
    Dl_info library{};
    if (dladdr(reinterpret_cast<void*>(&touch_driver_event_filter), &library) != 0) {
        std::printf("library base: %p\n", library.dli_fbase);
    }
    std::printf("events: %ld\ncoordinates: %ld\noutput hash: %08x\n",
                replays * static_cast<long>(events.events.size()),
                replays * static_cast<long>(coordinate_events(events)), hash);
    return 0;
}
