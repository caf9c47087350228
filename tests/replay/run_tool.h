// Running the built quillon-replay as a child process, and what the tests
// need around it: a scratch folder, files, and the library run in the
// test's own process on the same events for comparison.
#ifndef QUILLON_TOOLS_RUN_TOOL_H
#define QUILLON_TOOLS_RUN_TOOL_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/touch_stream.h"

namespace tt {

struct tool_run {
    int status;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    long peak_kib = 0;  // the largest resident memory of the tool and its runs
};

// Whether peak_kib is the tool's own: it runs natively, without a
// sanitizer's shadow memory and quarantine.
bool memory_is_the_tools();

// Runs quillon-replay with `args`, `input` on its standard input.
tool_run run_replay(const std::vector<std::string>& args, const std::string& input = "");
// The same with `input` arriving through a pipe rather than from a file.
tool_run run_replay_piped(const std::vector<std::string>& args, const std::string& input);
// The same with environment variables set for the tool ("NAME=VALUE").
tool_run run_replay_piped(const std::vector<std::string>& args, const std::string& input,
                          const std::vector<std::string>& environment);

// The same with `before_exec` called in the tool's process before it starts
// (to change its user, its limits).
tool_run run_replay_prepared(const std::vector<std::string>& args, const std::string& input,
                             const std::function<void()>& before_exec);

// The same for a run that must end by itself: the tool is killed after
// `seconds` (status 128 + SIGALRM), and where it runs natively without a
// sanitizer its address space is held to 4 GiB, so that a tool reading
// without limit fails the test instead of filling the machine's memory.
tool_run run_replay_bounded(const std::vector<std::string>& args, const std::string& input,
                            unsigned seconds);

// Where the tool's standard output or standard error goes in
// run_replay_into: a file the run reads back, /dev/full (every write fails
// with ENOSPC), a pipe whose reading end is closed (EPIPE, SIGPIPE), a
// pipe read into the file (standard output only), or for standard error
// where standard output goes (`2>&1`; the run's `out` holds both).
enum class sink { file, full, closed_pipe, pipe, with_output };
tool_run run_replay_into(const std::vector<std::string>& args, const std::string& input, sink out,
                         sink err);

// The scratch folder and file helpers of support/scratch.h, under the
// names these tests have always used.
using qt::file_exists;
using qt::read_file;
using qt::scratch;

std::vector<std::string> split_lines(const std::string& text);

// The touch streams of support/touch_stream.h, likewise.
using qt::ev;
using qt::labelled_lines;
using qt::numeric_lines;

// A one-finger swipe in 8 ms frames from 10 s on: touch-down on (300, 900)
// with BTN_TOUCH before the tracking id, `frames` frames moving by (dx, dy)
// a frame with a little alternating jitter, touch-up.
std::vector<ev> swipe(int frames, int32_t dx, int32_t dy);
// `strokes` such swipes of `frames` frames, right and left by turns, 400 ms
// apart: a long recording.
std::vector<ev> swipes(int strokes, int frames);

// The library in this process, set up as the tool sets it up: the default
// device record, setQuillonLogEnable(1) when tracing, then `setup` (another
// device, properties, further calls). The values it gives the events and
// the messages it writes, in brief form.
struct library_run {
    std::vector<int32_t> values;
    std::vector<std::string> log;
};
library_run run_library(const std::vector<ev>& events, bool trace,
                        const std::function<void()>& setup = {});

// What the tool should write for a recording without tuning lines: each
// event line run through the library in this process and written back with
// the tool's formatting, and the messages written.
struct expected_replay {
    std::string out;
    std::vector<std::string> log;
};
expected_replay replay_in_process(const std::string& recording, bool trace);

// The value field of each output line (the third field after the time).
std::vector<int32_t> output_values(const std::string& out);

}  // namespace tt

#endif
