#include "workbench/export.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "workbench/figure_table.h"
#include "workbench/page_text.h"
#include "workbench/worker_pool.h"

namespace workbench {
namespace {

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        out += c == '"' ? "\"\"" : std::string(1, c);
    }
    return out + "\"";
}

// Each family of figures writes its own fields, in the table's order.
std::string figures_json(const run_figures& f) {
    json_object o;
    for (const figure_family* family : figure_families()) {
        family->json(o, f);
    }
    return o.done();
}

}  // namespace

namespace {

constexpr const char* frames_header =
    "run,stroke,frame,time_ms,raw_x,raw_y,output_x,output_y,predicted_x,predicted_y,"
    "target_x,target_y,latency_ms,filtered,predicting";

// The rows of one stroke (numbered from 1 in its run); `extra`, when not
// empty, holds each row's further columns.
void append_stroke_rows(std::string& out, const std::string& label, size_t stroke_number,
                        const stroke_frames& frames, const std::vector<std::string>& extra) {
    for (size_t i = 0; i < frames.size(); ++i) {
        const frame_point& f = frames[i];
        const bool predicting = f.prediction_on && f.engaged;
        const double target_ms = f.t_ms + f.latency_ms;
        const bool has_target = predicting && target_ms <= frames.back().t_ms;
        const vec target = has_target ? raw_at(frames, target_ms) : vec{};
        // Each field appended in place: no string per number.
        const auto field = [&out](double v, int decimals) {
            if (std::isfinite(v)) {
                append_json_number(out, v, decimals);
            }
            out += ',';
        };
        out += label;
        out += ',';
        out += std::to_string(stroke_number);
        out += ',';
        out += std::to_string(i);
        out += ',';
        field(f.t_ms, 3);
        field(f.raw.x, 0);
        field(f.raw.y, 0);
        field(f.output.x, 0);
        field(f.output.y, 0);
        field(f.predicted.x, 0);
        field(f.predicted.y, 0);
        if (has_target) {
            field(target.x, 3);
            field(target.y, 3);
        } else {
            out += ",,";
        }
        if (predicting) {
            field(f.latency_ms, 3);
        } else {
            out += ',';
        }
        out += f.engaged ? "1," : "0,";
        out += predicting ? '1' : '0';
        if (!extra.empty()) {
            out += extra[i];
        }
        out += '\n';
    }
}

// The rows of a run's strokes made in shares side by side, a batch of
// strokes at a time, each thread reading its strokes from a reader of its
// own; appended to `text` in order and written out in pieces. False in
// `read` when a stroke did not read; false (with `read` true) when no
// readers or threads could be had, with nothing done.
bool rows_side_by_side(std::FILE* out, std::string& text, const std::string& label,
                       stroke_reader& strokes, bool& read, bool& written) {
    read = true;
    written = true;
    const size_t threads =
        std::min<size_t>(std::max<unsigned>(std::thread::hardware_concurrency(), 1), 8);
    const uint64_t count = strokes.strokes();
    if (threads < 2 || count < 2 * threads) {
        return false;
    }
    std::vector<std::unique_ptr<stroke_reader>> own;
    for (size_t t = 0; t < threads; ++t) {
        own.push_back(strokes.clone());
        if (own.back() == nullptr) {
            return false;
        }
    }
    constexpr uint64_t batch = 64;
    std::vector<std::string> rows(batch);
    std::unique_ptr<bool[]> done(new bool[threads]);
    const std::vector<std::string> no_cells;
    // The same threads for every batch; each takes the batch's next stroke
    // when it is done with one.
    worker_pool pool(threads);
    std::atomic<size_t> next{0};
    for (uint64_t first = 0; first < count; first += batch) {
        const size_t n = static_cast<size_t>(std::min(batch, count - first));
        next = 0;
        pool.run([&](size_t t) {
            stroke s;
            done[t] = true;
            for (size_t k = next++; k < n; k = next++) {
                if (!own[t]->seek(first + k) || !own[t]->next(s)) {
                    done[t] = false;
                    return;
                }
                rows[k].clear();
                append_stroke_rows(rows[k], label, static_cast<size_t>(first + k + 1), frames_of(s),
                                   no_cells);
            }
        });
        for (size_t t = 0; t < pool.size(); ++t) {
            read = read && done[t];
        }
        if (!read) {
            return true;
        }
        for (size_t k = 0; k < n; ++k) {
            text += rows[k];
            // Out in pieces: memory goes with the batch's longest strokes.
            if (text.size() >= (size_t{1} << 16)) {
                if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
                    written = false;
                    return true;
                }
                text.clear();
            }
        }
    }
    return true;
}

}  // namespace

export_status write_frames_csv(std::FILE* out, const std::vector<exported_strokes>& runs,
                               const frame_columns* extra) {
    std::string text =
        std::string(frames_header) + (extra != nullptr ? extra->header : std::string()) + "\n";
    std::vector<std::string> cells;
    for (const exported_strokes& r : runs) {
        const std::string label = csv_field(r.label);
        if (!r.strokes->restart()) {
            return export_status::read_failed;
        }
        // Without further columns (whose cells are the caller's), each
        // stroke's rows are their own work.
        bool read = true;
        bool written = true;
        if (extra == nullptr && rows_side_by_side(out, text, label, *r.strokes, read, written)) {
            if (!read) {
                return export_status::read_failed;
            }
            if (!written) {
                return export_status::write_failed;
            }
            continue;
        }
        stroke s;
        for (uint64_t n = 1; n <= r.strokes->strokes(); ++n) {
            if (!r.strokes->next(s)) {
                return export_status::read_failed;
            }
            const stroke_frames frames = frames_of(s);
            cells.clear();
            if (extra != nullptr) {
                extra->cells(s, frames, cells);
            }
            append_stroke_rows(text, label, n, frames, cells);
            // Out in pieces: memory goes with the longest stroke.
            if (text.size() >= (size_t{1} << 16)) {
                if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
                    return export_status::write_failed;
                }
                text.clear();
            }
        }
    }
    return std::fwrite(text.data(), 1, text.size(), out) == text.size()
               ? export_status::ok
               : export_status::write_failed;
}

std::string stats_json(const std::string& recording, const std::vector<exported_run>& runs,
                       const std::vector<run_members>& more) {
    std::string out = "{\"recording\":" + json_string(recording) + ",\"runs\":[";
    for (size_t i = 0; i < runs.size(); ++i) {
        json_object o;
        o.field("label", json_string(runs[i].data->label));
        o.field("settings", json_string(runs[i].settings));
        o.number("pixel_density", runs[i].data->pixel_density);
        o.field("figures", figures_json(*runs[i].figures));
        for (const run_members& m : more) {
            o.field(m.name.c_str(), m.values[i]);
        }
        out += (i ? "," : "") + o.done();
    }
    return out + "]}\n";
}

}  // namespace workbench
