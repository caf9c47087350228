// Cost per event of the library's paths, side by side with the floor (the
// cost of touching the event at all) and with two usual alternatives, each
// replaying the same recorded-like event streams through one call per event.
//
// The library's start-up runs once per process, so one process measures
// either the started library (--mode=active, the default: every case but
// "passive") or a library whose start-up failed (--mode=passive).
// scripts/bench runs both and prints the table with the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cases.h"
#include "strokes.h"

namespace quillon_bench {
namespace {

struct registered {
    bench_case c;
    event_stream stream;
    size_t coordinates;
};

void replay(benchmark::State& state, const registered* r) {
    r->c.enter();
    event_call call = r->c.call;
    // Every case goes through the same indirect call, as the host calls the
    // library through its exported symbol.
    benchmark::DoNotOptimize(call);
    const input_event* events = r->stream.events.data();
    const size_t n = r->stream.events.size();
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            input_event e = events[i];
            call(&e);
            benchmark::DoNotOptimize(e.value);
        }
    }
    // One more replay, not timed: how many coordinates the case moved.
    size_t changed = 0;
    for (size_t i = 0; i < n; ++i) {
        input_event e = events[i];
        call(&e);
        changed += e.value != events[i].value ? 1 : 0;
    }
    r->c.leave();

    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
    state.SetLabel(r->c.what);
    state.counters["events"] = static_cast<double>(n);
    state.counters["moved"] =
        r->coordinates != 0 ? static_cast<double>(changed) / static_cast<double>(r->coordinates)
                            : 0.0;
    state.counters["per_event"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

bool take_mode(int* argc, char** argv, library_start* how) {
    int kept = 1;
    bool ok = true;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--mode=active") == 0) {
            *how = library_start::active;
        } else if (std::strcmp(argv[i], "--mode=passive") == 0) {
            *how = library_start::passive;
        } else if (std::strncmp(argv[i], "--mode=", 7) == 0) {
            std::fprintf(stderr, "unknown %s (active or passive)\n", argv[i]);
            ok = false;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return ok;
}

}  // namespace
}  // namespace quillon_bench

int main(int argc, char** argv) {
    using namespace quillon_bench;
    library_start how = library_start::active;
    if (!take_mode(&argc, argv, &how)) {
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    if (!start_library(how)) {
        std::fprintf(stderr, "the library's start-up did not %s\n",
                     how == library_start::active ? "succeed" : "fail as asked");
        return 1;
    }
    benchmark::AddCustomContext("quillon_mode",
                                how == library_start::active ? "active" : "passive");

    // Kept alive for the whole run: the benchmarks hold pointers to them.
    static std::vector<registered> all;
    const std::vector<event_stream> streams = touch_streams();
    for (const bench_case& c : cases_for(how)) {
        for (const event_stream& s : streams) {
            registered r{c, c.idle_streams ? without_touch_keys(s) : s, coordinate_events(s)};
            all.push_back(r);
        }
    }
    for (const registered& r : all) {
        const std::string name = std::string(r.c.name) + "/" + r.stream.name;
        benchmark::RegisterBenchmark(name.c_str(), &replay, &r);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
