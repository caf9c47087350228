/*
 * Runs replays and panel fits in child processes and brings their results back to the parent
 * through files. Every batch method of the pool supplies a body that runs in the child and a
 * collect that runs in the parent, and run_children schedules them, reaps the children and reports
 * the first failure. What a body changes in memory stays in the child, so only the bytes it writes
 * to its data file, its messages and its exit status get across. The recordings, device paths and
 * truth panels are matched by index, and the devices and truth have to be set before the batch
 * that is to use them.
 */
#include "tune/pool.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "files/temporary_file.h"
#include "forms/devices.h"
#include "panel/panel_fit.h"
#include "replay_core/run_setup.h"
#include "run_data/run_builder.h"
#include "workbench/absinfo.h"
#include "workbench/frames.h"
#include "replay_core/child_run.h"
#include "run_data/run_codec.h"

namespace tune {
namespace {

// measure_all writes the struct with fwrite and reads it back with fread; a member that owned
// memory would arrive as a pointer into the ended child's address space.
static_assert(std::is_trivially_copyable<candidate_figures>::value,
              "the figures pass from a child as bytes");

// Reads from the start of the file, since the writing may have left the position at its end.
std::string read_all(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    return text;
}

// A child's message names the replay code's tool, or this one; the message
// handed up is the bare text, which this tool prints under its own name.
std::string bare_message(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    // Strips a prefix only at the start of a line, so "quillon-replay: a" followed by
    // "quillon-tune: b" becomes "a" and "b", while a name quoted inside a line stays. After an
    // erase the search resumes at the same place, after a skip just past the name.
    for (const std::string prefix : {"quillon-replay: ", "quillon-tune: "}) {
        for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
            if (at == 0 || text[at - 1] == '\n') {
                text.erase(at, prefix.size());
            } else {
                at += prefix.size();
            }
        }
    }
    return text;
}

// Runs `count` jobs, each in a child process, at most `parallel` at a time,
// none started after the deadline. A child runs `body(index, data)`, which
// writes its result to `data` and returns the exit status; its standard
// error goes to a file of its own. The parent reads each result back with
// `collect(index, data)`. False with the first failure's message.
template <typename Body, typename Collect>
bool run_children(size_t count, unsigned parallel, int64_t deadline_ns, Body body, Collect collect,
                  const std::function<void()>& on_done,
                  const std::function<std::string(size_t)>& name_of, std::string& error) {
    struct child {
        size_t index;
        std::FILE* data;
        std::FILE* messages;
    };
    // Keyed by process id because children end in any order; the stored index leads each result
    // back to its job.
    std::map<pid_t, child> running;
    size_t next = 0;
    bool failed = false;

    auto start_one = [&](size_t index) -> bool {
        child c{index, nullptr, replay::open_messages_file(error)};
        if (c.messages == nullptr) {
            return false;
        }
        const auto run_body = [&](std::FILE* data) {
            int status = body(index, data);
            // Buffered output may fail only when it is flushed, for instance on a full disk, so
            // the flush is checked here and turns a seeming success into status 1.
            if (status == 0 && std::fflush(data) != 0) {
                std::fprintf(stderr, "quillon-tune: cannot hand the result over in %s: %s\n",
                             replay::temporary_folder().c_str(), std::strerror(errno));
                status = 1;
            }
            return status;
        };
        replay::child_run_process started;
        if (!replay::start_child_run(run_body, c.messages, started, error)) {
            // No entry in the map owns this file yet, so it is closed here; once started, a
            // child's two files are closed after it has been reaped.
            std::fclose(c.messages);
            return false;
        }
        c.data = started.data;
        running.emplace(started.pid, c);
        return true;
    };

    for (;;) {
        // A deadline of 0 means none. When the deadline passes, the jobs already running are still
        // waited for and collected, and the function returns true; callers have to look at their
        // results to see which jobs never started. After a failure nothing new starts either, but
        // the running children are still reaped.
        while (!failed && next < count && running.size() < parallel &&
               (deadline_ns == 0 || now_ns() < deadline_ns)) {
            if (!start_one(next)) {
                failed = true;
                break;
            }
            ++next;
        }
        if (running.empty()) {
            break;
        }
        pid_t pid = -1;
        replay::child_run_end end;
        if (!replay::wait_any_child_run(pid, end, error)) {
            return false;
        }
        const auto found = running.find(pid);
        if (found == running.end()) {
            continue;  // not one of these
        }
        const child c = found->second;
        running.erase(found);
        // Once a failure is recorded, later results are dropped uncollected, which keeps the first
        // message from being overwritten.
        if (!failed) {
            if (end.signal != 0) {
                error = "a run of " + name_of(c.index) + " ended with signal " +
                        std::to_string(end.signal);
                failed = true;
            } else if (end.status != 0) {
                const std::string said = bare_message(read_all(c.messages));
                // A child that failed without writing a message still gets one that names its job.
                error = said.empty() ? "a run of " + name_of(c.index) + " failed" : said;
                failed = true;
            } else {
                // The collector starts at the first byte. It may not keep this stream, which is
                // closed below as soon as it has returned; one that needs the file for longer
                // duplicates the descriptor.
                std::rewind(c.data);
                if (!collect(c.index, c.data)) {
                    error = "a run of " + name_of(c.index) + " handed over nothing readable";
                    failed = true;
                }
            }
        }
        std::fclose(c.data);
        std::fclose(c.messages);
        // Called for each child reaped, failed ones included, so it counts finished jobs and not
        // successes.
        if (on_done) {
            on_done();
        }
    }
    return !failed;
}

}  // namespace

// Tested before a stroke is read, not within it, so the last stroke may pass the limit: at 99990
// frames a stroke of 500 is still taken whole, giving 100490.
const size_t fit_frames_limit = 100000;

// Deadlines given to the pool have to be built from this clock. It is monotonic, so setting the
// system's time neither shortens nor extends a search.
int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

unsigned processors_online() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when the count is not known, which becomes one processor.
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

run_pool::run_pool(std::vector<std::string> recordings, unsigned processes)
    : recordings_(std::move(recordings)), processes_(processes > 0 ? processes : 1) {}

// Paths go by recording index; a recording beyond the end of the list is replayed with an empty
// path.
void run_pool::use_devices(std::vector<std::string> device_paths, std::string wanted) {
    device_paths_ = std::move(device_paths);
    wanted_device_ = std::move(wanted);
}

bool run_pool::run_all(const std::vector<run_request>& requests, std::vector<run_result>& results,
                       int64_t deadline_ns, std::string& error,
                       const std::function<void()>& on_done) {
    // Every result starts as not done, and stays so for a request the deadline kept from starting,
    // even though the call returns true.
    results.assign(requests.size(), run_result{});
    auto body = [&](size_t index, std::FILE* data) {
        const run_request& r = requests[index];
        workbench::run run;
        const std::string none;
        const std::string& device =
            r.recording < device_paths_.size() ? device_paths_[r.recording] : none;
        const int status = replay_recording(recordings_[r.recording], r.record, r.level, run,
                                            device, wanted_device_);
        if (status != 0) {
            return status;
        }
        if (!workbench::write_run(data, run)) {
            std::fprintf(stderr, "quillon-tune: cannot hand the run over in %s: %s\n",
                         replay::temporary_folder().c_str(), std::strerror(errno));
            return 1;
        }
        return 0;
    };
    auto collect = [&](size_t index, std::FILE* data) {
        results[index].done = workbench::read_run(data, results[index].run);
        return results[index].done;
    };
    auto name_of = [&](size_t index) { return recordings_[requests[index].recording]; };
    return run_children(requests.size(), processes_, deadline_ns, body, collect, on_done, name_of,
                        error);
}

// Works on two levels: one child per record, which in turn runs one child per recording, one at a
// time. With 4 processes at most 4 recordings are thus replayed at once. An entry left empty after
// a true return belongs to a record that the deadline kept from starting.
bool run_pool::measure_all(const std::vector<device_record>& records, int32_t level,
                           double pixel_density,
                           std::vector<std::optional<candidate_figures>>& figures,
                           int64_t deadline_ns, std::string& error,
                           const std::function<void()>& on_done) {
    figures.assign(records.size(), std::nullopt);
    auto body = [&](size_t index, std::FILE* data) {
        // The recordings one after the other, each replayed in a child of
        // its own that hands its run over a stroke at a time; the figures
        // are then gathered stroke by stroke, so that this process holds no
        // more than one stroke of them.
        std::vector<std::FILE*> handed(recordings_.size(), nullptr);
        const auto replay_one = [&](size_t k, std::FILE* into) {
            const std::string none;
            return replay_recording_to(recordings_[k], records[index], level, into,
                                       k < device_paths_.size() ? device_paths_[k] : none,
                                       wanted_device_);
        };
        const auto keep = [&](size_t k, std::FILE* from) {
            // run_children closes its stream after this returns, so a duplicate keeps the file
            // open. The duplicate shares the file position, which has just been set back to the
            // start.
            const int copy = dup(fileno(from));
            handed[k] = copy >= 0 ? fdopen(copy, "rb") : nullptr;
            if (handed[k] == nullptr && copy >= 0) close(copy);
            return handed[k] != nullptr;
        };
        const auto recording_name = [&](size_t k) { return recordings_[k]; };
        std::string why;
        // The inner batch has no deadline, so a record once begun is measured on all recordings
        // and never on a part of them. Its message goes to standard error, from where the outer
        // run_children picks it up and strips the tool's name.
        if (!run_children(recordings_.size(), 1, 0, replay_one, keep, {}, recording_name, why)) {
            std::fprintf(stderr, "quillon-tune: %s\n", why.c_str());
            return 1;
        }
        // Sized once and not grown afterwards, because runs holds pointers to the elements.
        std::vector<workbench::run_reader> readers(recordings_.size());
        std::vector<workbench::stroke_reader*> runs;
        for (size_t k = 0; k < recordings_.size(); ++k) {
            workbench::run header;
            if (!readers[k].open(handed[k], header)) {
                std::fprintf(stderr, "quillon-tune: a run of %s handed over nothing readable\n",
                             recordings_[k].c_str());
                return 1;
            }
            runs.push_back(&readers[k]);
        }
        candidate_figures f;
        // With truth panels set, only f.truth is filled and the other figures keep their defaults.
        // Each recording is summarised against its own panel before pooling, so truth_ needs an
        // entry for every recording.
        if (!truth_.empty()) {
            std::vector<truth_summary> panels;
            for (size_t k = 0; k < recordings_.size(); ++k) {
                panel::truth_figures t;
                if (!readers[k].restart() ||
                    !panel::truth_figures_of(readers[k], truth_[k].density, truth_[k].truth, t, {},
                                             common_latency_ms_)) {
                    std::fprintf(stderr, "quillon-tune: a run of %s did not read back\n",
                                 recordings_[k].c_str());
                    return 1;
                }
                panels.push_back(summary_of(t));
            }
            f.truth = pooled(panels);
        } else if (!streamed_figures_of(runs, pixel_density, f)) {
            std::fprintf(stderr, "quillon-tune: cannot gather the figures: %s\n",
                         std::strerror(errno));
            return 1;
        }
        if (std::fwrite(&f, sizeof f, 1, data) != 1) {
            std::fprintf(stderr, "quillon-tune: cannot hand the figures over in %s: %s\n",
                         replay::temporary_folder().c_str(), std::strerror(errno));
            return 1;
        }
        return 0;
    };
    auto collect = [&](size_t index, std::FILE* data) {
        candidate_figures f;
        if (std::fread(&f, sizeof f, 1, data) != 1) {
            return false;
        }
        figures[index] = f;
        return true;
    };
    // A job here covers all recordings, so a failure names them all, separated by commas.
    auto name_of = [&](size_t) {
        std::string names;
        for (const std::string& r : recordings_) {
            names += (names.empty() ? "" : ", ") + r;
        }
        return names;
    };
    return run_children(records.size(), processes_, deadline_ns, body, collect, on_done, name_of,
                        error);
}

// The files come back in the order of the requests, and the caller owns them and has to close
// them. No deadline applies, so after a true return every entry is open; after a failure some may
// be null and others open.
bool run_pool::hand_over_all(const std::vector<run_request>& requests,
                             std::vector<std::FILE*>& files, std::string& error) {
    files.assign(requests.size(), nullptr);
    auto body = [&](size_t index, std::FILE* data) {
        const run_request& r = requests[index];
        const std::string none;
        return replay_recording_to(
            recordings_[r.recording], r.record, r.level, data,
            r.recording < device_paths_.size() ? device_paths_[r.recording] : none, wanted_device_);
    };
    auto collect = [&](size_t index, std::FILE* data) {
        const int copy = dup(fileno(data));
        files[index] = copy >= 0 ? fdopen(copy, "rb") : nullptr;
        if (files[index] == nullptr && copy >= 0) close(copy);
        return files[index] != nullptr;
    };
    auto name_of = [&](size_t index) { return recordings_[requests[index].recording]; };
    return run_children(requests.size(), processes_, 0, body, collect, {}, name_of, error);
}

// An empty list of panels makes measure_all gather the recordings' own figures.
void run_pool::use_truth(std::vector<truth_panel> panels, double common_latency_ms) {
    truth_ = std::move(panels);
    common_latency_ms_ = common_latency_ms;
}

bool run_pool::fit_panels(std::vector<panel::panel_model>& models, std::string& error) {
    models.assign(recordings_.size(), panel::panel_model{});
    auto body = [&](size_t k, std::FILE* data) {
        const std::string& path = recordings_[k];
        const int input = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            std::fprintf(stderr, "quillon-tune: %s: cannot open: %s\n", path.c_str(),
                         std::strerror(errno));
            return 1;
        }
        // The assumed density stands unless the recording yields one above 0; the source label
        // goes into the fit with it, so the two have to change together.
        double density = 146;
        std::string source = "assumed";
        const double recorded = workbench::pixels_per_cm(workbench::recorded_resolution(input, 0));
        if (recorded > 0) {
            density = recorded;
            source = "recording";
        }
        close(input);
        // The raw strokes, as a run of the default record gives them; read a
        // stroke at a time, so that only the raw frames are held.
        std::FILE* run_file = replay::open_temporary_file(error);
        if (run_file == nullptr) {
            // This error is the child's copy, so the text has to be printed to reach the parent.
            std::fprintf(stderr, "quillon-tune: %s\n", error.c_str());
            return 1;
        }
        const std::string none;
        const int status =
            replay_recording_to(path, default_record(), 0, run_file,
                                k < device_paths_.size() ? device_paths_[k] : none, wanted_device_);
        if (status != 0) return status;
        std::rewind(run_file);
        workbench::run_reader reader;
        workbench::run header;
        std::vector<panel::raw_stroke> strokes;
        workbench::stroke s;
        bool read = reader.open(run_file, header);
        size_t frames = 0;
        // A failed read ends the loop through the condition, and the test on read below keeps its
        // stroke out of the fit.
        for (uint64_t i = 0; read && i < reader.strokes() && frames < fit_frames_limit; ++i) {
            read = reader.next(s);
            panel::raw_stroke raw;
            for (const workbench::frame_point& f : workbench::frames_of(s)) {
                raw.push_back(panel::raw_frame{f.t_ms, f.raw.x, f.raw.y});
            }
            frames += raw.size();
            // Dropping strokes without frames lets the empty test further down also catch a
            // recording that has strokes but no raw frames.
            if (read && !raw.empty()) strokes.push_back(std::move(raw));
        }
        if (!read) {
            std::fprintf(stderr, "quillon-tune: a run of %s did not read back\n", path.c_str());
            return 1;
        }
        if (strokes.empty()) {
            std::fprintf(stderr, "quillon-tune: %s: no stroke of a finger to fit a panel to\n",
                         path.c_str());
            return 1;
        }
        // The model crosses as JSON text, which collect parses back. A short write gives status 1
        // without a message, so the parent falls back on naming the recording.
        const std::string json = panel::model_json(panel::fit_panel(strokes, density, source));
        return std::fwrite(json.data(), 1, json.size(), data) == json.size() ? 0 : 1;
    };
    auto collect = [&](size_t k, std::FILE* data) {
        int line = 0;
        std::string why;
        // The parser's line and reason are dropped; run_children reports the result as unreadable.
        return panel::read_model(read_all(data), models[k], line, why);
    };
    auto name_of = [&](size_t k) { return recordings_[k]; };
    return run_children(recordings_.size(), processes_, 0, body, collect, {}, name_of, error);
}

}  // namespace tune
