/*
 * Forks and execs the replay tool with chosen standard streams, limits and environment, then
 * gathers its exit status, peak memory and captured text. The public run functions are thin
 * wrappers that pass different arguments to one internal routine, which talks to the tool through
 * files in a scratch folder and, on request, through pipes with helper processes. The remaining
 * functions build touch events, run the library in the calling process on events or on a
 * recording, and take the output text apart, so that a test can compare both sides.
 */
#include "replay/run_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "forms/getevent.h"
#include "quillon.h"
#include "support/sanitizer.h"
#include "support/library.h"

namespace tt {

namespace {

// A sanitizer's shadow memory takes far more address space than any limit
// on the tool's own use would allow.
using qt::under_sanitizer;

// Gives a descriptor to write to, or -1 on failure. It also gives -1 for pipe and with_output,
// which need descriptors that only run_tool holds; run_tool settles those two before calling here.
int open_sink(sink where, const std::string& path) {
    switch (where) {
        case sink::file: return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        case sink::full: return open("/dev/full", O_WRONLY);
        case sink::pipe:
        case sink::with_output: return -1;
        case sink::closed_pipe: {
            int ends[2];
            if (pipe(ends) != 0) {
                return -1;
            }
            // With the only reading end gone, a write to the returned end raises SIGPIPE, or fails
            // with EPIPE where that signal is ignored.
            close(ends[0]);
            return ends[1];
        }
    }
    return -1;
}

tool_run run_tool(const std::vector<std::string>& args, const std::string& input, bool piped,
                  sink out_sink = sink::file, sink err_sink = sink::file,
                  const std::vector<std::string>& environment = {}, unsigned seconds = 0,
                  const std::function<void()>& before_exec = {}) {
    scratch io;
    const std::string in_path = io.file("stdin", input);
    const std::string out_path = io.path("stdout");
    const std::string err_path = io.path("stderr");

    // The emulator's command words, if any, then the tool.
    std::vector<std::string> argv_strings;
    // Extraction splits at white space, so an empty setting adds no words and the tool itself
    // becomes argv[0].
    std::istringstream emulator(QUILLON_REPLAY_EMULATOR);
    for (std::string word; emulator >> word;) {
        argv_strings.push_back(word);
    }
    argv_strings.push_back(QUILLON_REPLAY);
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    // These pointers lead into argv_strings, so they are taken only once that vector is complete:
    // a later push_back could move the strings and leave them dangling.
    std::vector<char*> argv;
    for (std::string& a : argv_strings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // Text still buffered at a fork would be copied into the child, which could then print it a
    // second time.
    std::fflush(stdout);
    std::fflush(stderr);
    // Standard output into a pipe, copied into the file by a reader.
    int output_pipe[2] = {-1, -1};
    pid_t reader = -1;
    if (out_sink == sink::pipe) {
        if (pipe(output_pipe) != 0) {
            throw std::runtime_error("pipe failed");
        }
        reader = fork();
        if (reader == 0) {
            // A reader that kept its own copy of the writing end would never see end of file, and
            // the waitpid below would hang.
            close(output_pipe[1]);
            const int file = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            char buffer[1 << 16];
            for (ssize_t got; (got = read(output_pipe[0], buffer, sizeof buffer)) > 0;) {
                if (write(file, buffer, static_cast<size_t>(got)) != got) {
                    _exit(1);
                }
            }
            _exit(0);
        }
        close(output_pipe[0]);
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        int in = open(in_path.c_str(), O_RDONLY);
        if (piped && in >= 0) {
            // A writer process feeds the file into a pipe.
            int ends[2];
            if (pipe(ends) != 0) {
                _exit(126);
            }
            // The writer is forked from the process that becomes the tool, so it is the tool's
            // child and the wait4 below does not collect it.
            const pid_t writer = fork();
            if (writer == 0) {
                close(ends[0]);
                char buffer[4096];
                for (ssize_t got; (got = read(in, buffer, sizeof buffer)) > 0;) {
                    if (write(ends[1], buffer, static_cast<size_t>(got)) != got) {
                        break;
                    }
                }
                _exit(0);
            }
            // The tool would otherwise hold a writing end of its own standard input and never
            // reach its end.
            close(ends[1]);
            close(in);
            in = ends[0];
        }
        // The split is at the first equals sign, so "A=b=c" sets A to "b=c". A variable already
        // set is overwritten.
        for (const std::string& setting : environment) {
            const size_t equals = setting.find('=');
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        // The tool starts with SIGPIPE's default action, as from a shell.
        signal(SIGPIPE, SIG_DFL);
        const int out = out_sink == sink::pipe ? output_pipe[1] : open_sink(out_sink, out_path);
        // Sharing one descriptor means sharing one file offset, so the two streams follow each
        // other in the file instead of overwriting each other.
        const int err = err_sink == sink::with_output ? out : open_sink(err_sink, err_path);
        // An err_sink of pipe ends here too, since open_sink gives -1 for it. Status 126 marks a
        // failed set-up, 127 a failed exec.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(126);
        }
        if (seconds > 0) {
            if (std::string(QUILLON_REPLAY_EMULATOR).empty() && !under_sanitizer) {
                rlimit limit;
                // The shift is done in rlim_t because 4 << 30, which is 4294967296, does not fit a
                // 32-bit int.
                limit.rlim_cur = limit.rlim_max = rlim_t{4} << 30;
                setrlimit(RLIMIT_AS, &limit);
            }
            // The alarm outlasts exec; its default action ends the tool.
            alarm(seconds);
        }
        // The streams, environment and limits are already in place, so the callback can still
        // change them, and whatever it prints goes to the tool's output. It runs after the fork
        // and leaves the test's process as it was.
        if (before_exec) {
            before_exec();
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // The reader drains the pipe meanwhile, so a tool with much output cannot block on a full pipe
    // while this waits. wait4 also gives the resource usage of this one child.
    wait4(child, &status, 0, &usage);
    if (reader > 0) {
        // The parent's writing end must go before the wait, or the reader never sees end of file.
        // The reader must have ended before out_path is read, or the text could be cut short.
        close(output_pipe[1]);
        int ignored = 0;
        waitpid(reader, &ignored, 0);
    }
    tool_run run;
    // A tool ended by the alarm gives 128 + 14 = 142 on Linux; one that exits with 3 gives 3.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peak_kib = usage.ru_maxrss;
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

}  // namespace

// The condition is the one under which run_tool sets the address space limit; keep the two in
// step.
bool memory_is_the_tools() {
    return std::string(QUILLON_REPLAY_EMULATOR).empty() && !under_sanitizer;
}

tool_run run_replay(const std::vector<std::string>& args, const std::string& input) {
    return run_tool(args, input, false);
}

tool_run run_replay_prepared(const std::vector<std::string>& args, const std::string& input,
                             const std::function<void()>& before_exec) {
    return run_tool(args, input, false, sink::file, sink::file, {}, 0, before_exec);
}

tool_run run_replay_bounded(const std::vector<std::string>& args, const std::string& input,
                            unsigned seconds) {
    return run_tool(args, input, false, sink::file, sink::file, {}, seconds);
}

tool_run run_replay_into(const std::vector<std::string>& args, const std::string& input, sink out,
                         sink err) {
    return run_tool(args, input, false, out, err);
}

tool_run run_replay_piped(const std::vector<std::string>& args, const std::string& input) {
    return run_tool(args, input, true);
}

tool_run run_replay_piped(const std::vector<std::string>& args, const std::string& input,
                          const std::vector<std::string>& environment) {
    return run_tool(args, input, true, sink::file, sink::file, environment);
}

// A final newline adds no empty line, but empty lines inside the text are kept: "a\n\nb" gives
// "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<ev> swipe(int frames, int32_t dx, int32_t dy) {
    qt::touch_stream stream(10000, 8, qt::touch_order::key_first);
    int32_t x = 300;
    int32_t y = 900;
    stream.down(x, y);
    for (int f = 1; f <= frames; ++f) {
        // The jitter cancels out over three frames in x (-1, -1, +2) and over two in y (-1, +1).
        // With dx 1 and dy 2, x goes 300, 300, 303 and y goes 901, 904, 905 in the first three
        // frames.
        x += dx + (f % 3 == 0 ? 2 : -1);
        y += dy + (f % 2 == 0 ? 1 : -1);
        stream.move(x, y);
    }
    stream.up();
    return stream.events();
}

std::vector<ev> swipes(int strokes, int frames) {
    std::vector<ev> events;
    int32_t ms = 0;
    for (int stroke = 0; stroke < strokes; ++stroke) {
        for (ev e : swipe(frames, stroke % 2 == 0 ? 1 : -1, 2)) {
            e.ms += ms;
            events.push_back(e);
        }
        ms = events.back().ms + 400;
    }
    return events;
}

library_run run_library(const std::vector<ev>& events, bool trace,
                        const std::function<void()>& setup) {
    library_run run;
    qt::log_capture log;
    qt::use_default_device();
    if (trace) {
        setQuillonLogEnable(1);
    }
    // Running last before the first event lets setup replace the default device or the log
    // setting.
    if (setup) {
        setup();
    }
    for (const ev& e : events) {
        run.values.push_back(qt::feed(qt::at_ms(e.ms, e.type, e.code, e.value)));
    }
    run.log = log.lines();
    return run;
}

expected_replay replay_in_process(const std::string& recording, bool trace) {
    expected_replay expected;
    qt::log_capture log;
    qt::use_default_device();
    if (trace) {
        setQuillonLogEnable(1);
    }
    size_t begin = 0;
    std::string written;
    while (begin < recording.size()) {
        const size_t feed = recording.find('\n', begin);
        const size_t end = feed == std::string::npos ? recording.size() : feed;
        const std::string_view line(recording.data() + begin, end - begin);
        // For a last line without a newline this lands one past the size, which ends the loop.
        begin = end + 1;
        const replay::line_kind kind = replay::classify_line(line);
        if (kind != replay::line_kind::event) {
            continue;
        }
        replay::event_line parsed;
        std::string error;
        if (!replay::parse_event_line(line, parsed, error)) {
            throw std::runtime_error("test recording does not parse: " + error);
        }
        input_event e = qt::event(parsed.sec, parsed.usec, parsed.type, parsed.code, parsed.value);
        touch_driver_event_filter(&e);
        // The filter has changed e in place by now, so the value written is the filtered one,
        // while the other fields are still those parsed from the line.
        replay::format_output(line, parsed, e.value, written);
        expected.out += written;
        // A recording whose last line lacks a newline gives output that lacks it too, so the texts
        // can be compared exactly.
        if (feed != std::string::npos) {
            expected.out += '\n';
        }
    }
    expected.log = log.lines();
    return expected;
}

std::vector<int32_t> output_values(const std::string& out) {
    std::vector<int32_t> values;
    for (const std::string& line : split_lines(out)) {
        // Without a bracket, find gives npos, and npos + 1 wraps to 0, so the whole line is read.
        std::istringstream fields(line.substr(line.find(']') + 1));
        std::string type;
        std::string code;
        std::string value;
        fields >> type >> code >> value;
        if (value == "DOWN" || value == "UP") {
            values.push_back(value == "DOWN" ? 1 : 0);
        } else {
            // Values are hexadecimal bit patterns: "0000012c" gives 300, and "ffffffff" is read as
            // 4294967295 and becomes -1 in the cast. A field that is no number makes stoul throw.
            values.push_back(static_cast<int32_t>(std::stoul(value, nullptr, 16)));
        }
    }
    return values;
}

}  // namespace tt
