// One replayed event or tuning call, and what a run does around it: the
// run's data for the workbench, the progress line, and where the library's
// messages go.
//
// When the workbench needs the prediction's own output, the tool keeps the
// library's traces on (they carry it) whatever the recording or the command
// line asks; the messages the user did not ask for, the traces while the
// user's tracing is off and the tool's own "setQuillon LOG Enable" calls,
// are then kept out of the user's log. Tracing changes no value.
#ifndef QUILLON_REPLAY_REPLAY_STEP_H
#define QUILLON_REPLAY_REPLAY_STEP_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "forms/logcat_format.h"
#include "replay_core/progress.h"
#include "forms/tuning_line.h"

namespace workbench {
class run_builder;
}

namespace replay {

struct run_context {
    workbench::run_builder* builder = nullptr;  // collects the run for the figures
    progress_meter* progress = nullptr;
    std::FILE* user_log = nullptr;  // the user's messages; null: none are written
    // The user's messages in a logcat form; null: as "P/TAG: text".
    const logcat_style* log_format = nullptr;
    bool keep_tracing = false;    // traces stay on for the builder
    bool prediction_off = false;  // every prediction level chosen becomes 0
    // A capture's start-up platform and level are set up before its first
    // event (set_platform_level).
    bool platform_from_capture = false;
    // The device whose events reach the library, in a recording of several;
    // empty: every event does. Events of the other devices are written
    // through unchanged and counted here.
    std::string device_path;
    // --device, for the forms that are read whole and pick their device
    // themselves (libinput records).
    std::string wanted_device;
    unsigned long long other_device_events = 0;
    // The most copied of a streamed document that is not a regular file.
    unsigned long long copy_limit = 0;

    // The state of the messages; set by the calls below.
    bool user_traces = false;  // the user's tracing is on
    bool quiet = false;        // a call of the tool's own is being made
    int32_t event_sec = 0;     // the time stamp of the event being replayed
    int32_t event_usec = 0;
};

// Routes the library's messages through `context` (to its user log and
// builder) until end_run. Without a builder or kept tracing, messages
// simply go to the user log as the host writes them.
void begin_run(run_context& context);
void end_run(run_context& context);

// What the command line asks before the first event.
void set_log_enable(run_context& context, int32_t enable);
void set_zephyr_level(run_context& context, int32_t level);
// The platform a capture's start-up ran on and the level its property
// gave, as the host's properties, when the context takes them.
void set_platform_level(const run_context& context, const std::string& platform, int32_t level);

// The event through the library's entry point; returns the value it left.
// `done`: how far through the recording the replay is, for the progress line.
// `recorded_output`, when not null, is what the device left in the value
// (a capture of its log shows it): the figures take it instead, but in a
// run with the prediction forced off.
int32_t replay_event(run_context& context, int32_t sec, int32_t usec, uint16_t type, uint16_t code,
                     int32_t value, unsigned long long done,
                     const int32_t* recorded_output = nullptr);

void run_tuning_call(run_context& context, const tuning_call& call);

// An event of a device other than context.device_path, written through.
void note_other_device_event(run_context& context);

}  // namespace replay

#endif
