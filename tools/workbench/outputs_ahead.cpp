/*
 * Runs the export and the making of the page's strokes on a background thread each. Both start()
 * methods clone the readers they need, fill the members the thread will use and launch it last;
 * from then until the join those members belong to the thread. finish() and take() join before
 * they look at the outcome, and the destructors join when neither was called.
 */
#include "workbench/outputs_ahead.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "workbench/standard_streams.h"

namespace workbench {

bool write_export_file(const std::string& path, const std::vector<exported_strokes>& runs,
                       const frame_columns* extra, replay::output_file& file,
                       std::string& message) {
    if (!file.open(path, "the export", message)) {
        return false;
    }
    switch (write_frames_csv(file.stream(), runs, extra)) {
        case export_status::ok: break;
        case export_status::read_failed:
            message = path + ": cannot write the export: a run did not read back";
            return false;
        case export_status::write_failed:
            message = path + ": cannot write the export: " + std::strerror(errno);
            return false;
    }
    return true;
}

export_ahead::~export_ahead() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void export_ahead::start(const std::string& path, bool with_truth_columns,
                         const std::vector<run>& runs, const std::vector<stroke_reader*>& strokes) {
    struct stat info;
    // A path that does not exist yet counts as regular, since the export will create it; a stat
    // that fails for another reason does not.
    const bool regular = stat(path.c_str(), &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode);
    if (path.empty() || is_standard_output(path) || !regular || with_truth_columns) {
        return;
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        readers_.push_back(strokes[i]->clone());
        // The readers gathered so far stay behind unused; started() is false because no thread was
        // launched.
        if (readers_.back() == nullptr) {
            return;
        }
        frames_.push_back({runs[i].label, readers_.back().get()});
    }
    // When no thread can be had, worker_ stays unjoinable, the same state as an export that was
    // not started.
    try {
        worker_ = std::thread([this, path] {
            written_ = write_export_file(path, frames_, nullptr, file_, message_);
        });
    } catch (const std::system_error&) {
    }
}

bool export_ahead::finish(std::string& message) {
    // Call this only when started() is true: joining a thread that is not joinable throws.
    worker_.join();
    if (!written_) {
        message = message_;
        return false;
    }
    return file_.commit(message);
}

report_ahead::~report_ahead() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void report_ahead::start(const std::string& title, const std::vector<run>& runs,
                         const std::vector<stroke_reader*>& strokes_of,
                         const std::vector<stroke_reader*>& without_of,
                         const std::vector<std::string>& settings_of,
                         const figure_settings& settings,
                         const std::vector<panel::truth_stroke>* truth) {
    // The copy comes first and keeps its size afterwards, because input_.runs takes the addresses
    // of its elements.
    runs_ = runs;
    const auto own = [&](const stroke_reader* of) {
        // A null reader is stored as null and is no failure, so the lists in input_ stay in step
        // with the runs; only a clone that fails stops the start.
        readers_.push_back(of != nullptr ? of->clone() : nullptr);
        return of == nullptr || readers_.back() != nullptr;
    };
    input_.title = title;
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (!own(strokes_of[i])) {
            return;
        }
        input_.run_strokes.push_back(readers_.back().get());
        if (!own(without_of[i])) {
            return;
        }
        input_.without_strokes.push_back(readers_.back().get());
        input_.runs.push_back(&runs_[i]);
    }
    input_.run_settings = settings_of;
    input_.settings = settings;
    // Only the pointer is passed on, so the caller's truth must outlive the worker.
    input_.truth = truth;
    try {
        worker_ = std::thread([this] { made_well_ = made_.make(input_); });
    } catch (const std::system_error&) {
    }
}

report_strokes* report_ahead::take() {
    // The result lives in this object. A second call returns null, as the first one joined the
    // thread.
    if (!worker_.joinable()) {
        return nullptr;
    }
    worker_.join();
    return made_well_ ? &made_ : nullptr;
}

}  // namespace workbench
