/*
 * Gathers recordings and their true paths, either simulated from panel models or taken from files.
 * Both ways append to `paths_` and `panels_` in step, so the recording and the truth of one panel
 * share an index. Simulated recordings live in open temporary files whose paths go through this
 * process's descriptors, so the suite must outlive every run that reads them.
 */
#include "tune/truth_suite.h"

#include <cerrno>
#include <cstring>

#include "files/temporary_file.h"
#include "files/whole_file.h"
#include "panel/synthetic_strokes.h"

namespace tune {

truth_suite::~truth_suite() {
    // Closing ends the life of the /proc/self/fd paths handed out by recordings().
    for (std::FILE* f : files_) std::fclose(f);
}

bool truth_suite::simulate(const std::vector<panel::panel_model>& models, uint64_t seed,
                           std::string& error) {
    seed_ = seed;
    for (const panel::panel_model& model : models) {
        // The recording and the true path below are both made from these strokes, which is what
        // lets one be scored against the other.
        const std::vector<panel::simulated_stroke> strokes =
            panel::simulate_strokes(model, seed, {});
        const std::string recording =
            panel::getevent_recording(strokes, "Synthetic strokes of a fitted panel");
        std::FILE* file = replay::open_temporary_file(error);
        if (file == nullptr) return false;
        // Stored before the write, so the destructor closes the file on the failure paths too.
        files_.push_back(file);
        // The flush matters: runs open the file by path and would not see bytes still in this
        // stream's buffer.
        if (std::fwrite(recording.data(), 1, recording.size(), file) != recording.size() ||
            std::fflush(file) != 0) {
            error = "cannot write the simulated strokes in " + replay::temporary_folder() + ": " +
                    std::strerror(errno);
            return false;
        }
        // The runs open the file again, each at its own start; the file has
        // no name, so by this process's descriptor, which they inherit.
        paths_.push_back("/proc/self/fd/" + std::to_string(fileno(file)));
        truth_panel p;
        p.density = model.density_px_per_cm;
        int line = 0;
        // The truth goes through its CSV form and back, so simulated panels are parsed by the same
        // reader as those in take().
        if (!panel::read_truth(panel::truth_csv(strokes), p.truth, line, error)) {
            error = "the simulated true path does not read back: " + error;
            return false;
        }
        panels_.push_back(std::move(p));
        strokes_ += strokes.size();
    }
    return true;
}

bool truth_suite::take(const std::vector<std::string>& recordings,
                       const std::vector<std::string>& truths, const std::vector<double>& densities,
                       std::string& error) {
    // `truths` and `densities` need an entry for each recording. Only the truth is read here; the
    // recording is kept as a path.
    for (size_t k = 0; k < recordings.size(); ++k) {
        std::string text;
        if (!replay::read_whole_file(truths[k], text, error)) return false;
        truth_panel p;
        p.density = densities[k];
        int line = 0;
        if (!panel::read_truth(text, p.truth, line, error)) {
            error = truths[k] + ":" + std::to_string(line) + ": " + error;
            return false;
        }
        // Counted before the move below, which hands the truth's contents over to `panels_`.
        strokes_ += p.truth.size();
        panels_.push_back(std::move(p));
        paths_.push_back(recordings[k]);
    }
    return true;
}

}  // namespace tune
