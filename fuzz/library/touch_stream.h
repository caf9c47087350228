// Turns a fuzzer input into a touch stream and tuning calls, runs them
// through the library's entry points (the event entry, and the exported
// prediction and moving-average steps as a platform caller may call them)
// and keeps what came out, checking on the way that the prediction keeps
// within its distance bound.
#ifndef QUILLON_FUZZ_TOUCH_STREAM_H
#define QUILLON_FUZZ_TOUCH_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// Everything a run left: each event's value as the library returned it,
// and every message the library wrote, folded into a count and a hash.
struct run_outcome {
    std::vector<int32_t> values;
    uint64_t message_hash = 0;
    uint64_t message_count = 0;
};

// Receives the library's messages into the outcome of the run in progress.
void collect_messages_into(run_outcome* outcome);
void message_to_outcome(void* context, int priority, const char* tag, const char* text);
// Installs message_to_outcome as the receiver of the library's messages,
// which are formatted only while an outcome collects them: a run that
// collects none makes every traced call without paying for its text.
void receive_messages();

// Runs the input on the library as it stands; aborts with a message when
// an event field other than the value changes, the prediction step moves
// its fill counters other than by one slot of the event's axis, the
// moving-average step returns other than its documented value, or, with
// `check_bound`, when
// the prediction moves a coordinate further than its bound allows (a check
// that needs the prediction switched from this thread alone).
void run_touch_stream(const uint8_t* data, size_t size, run_outcome& outcome,
                      bool check_bound = true);

}  // namespace fuzz

#endif
