// What each benchmark case runs on every event, and how the library is set
// up for it. The library's state is process-wide and its start-up runs once,
// on the first event: a process either starts it with the default device
// record (every case but "passive") or lets the start-up fail ("passive").
#ifndef QUILLON_BENCH_CASES_H
#define QUILLON_BENCH_CASES_H

#include <vector>

#include "quillon.h"

namespace quillon_bench {

using event_call = void (*)(input_event*);

struct bench_case {
    const char* name;
    const char* what;
    event_call call;
    // The case replays the streams without BTN_TOUCH (no gesture ever starts).
    bool idle_streams;
    // Switches the library into the case's configuration, and back.
    void (*enter)();
    void (*leave)();
};

enum class library_start { active, passive };

// Runs the library's start-up with the first event: with the default device
// record (active) or with no touch device (passive). Every message goes to a
// sink that discards it. Returns false when the start-up did not go as asked.
bool start_library(library_start how);

// The cases a process started that way can run.
std::vector<bench_case> cases_for(library_start how);

// The floor: reads the event's value and writes it back, nothing else.
void touch_value_only(input_event* event);

}  // namespace quillon_bench

#endif
