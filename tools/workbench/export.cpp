#include "export.h"

#include <cmath>

#include "page_text.h"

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

std::string number(double v, int decimals) {
    const std::string n = json_number(v, decimals);
    return n == "null" ? "" : n;
}

struct json_object {
    std::string text = "{";
    void field(const char* name, const std::string& value) {
        text += text.size() > 1 ? "," : "";
        text += json_string(name) + ":" + value;
    }
    void number(const char* name, double v, int decimals = 6) {
        field(name, json_number(v, decimals));
    }
    void count(const char* name, uint64_t n) { field(name, std::to_string(n)); }
    void flag(const char* name, bool b) { field(name, b ? "true" : "false"); }
    std::string done() const { return text + "}"; }
};

std::string summary_json(const summary& s) {
    json_object o;
    o.count("count", s.count);
    o.number("mean", s.count ? s.mean : std::nan(""));
    o.number("p95", s.count ? s.p95 : std::nan(""));
    o.number("max", s.count ? s.max : std::nan(""));
    return o.done();
}

std::string error_json(const prediction_figures& p) {
    json_object o;
    o.count("samples", p.samples);
    o.number("min_latency_ms", p.samples ? p.min_latency_ms : std::nan(""));
    o.number("max_latency_ms", p.samples ? p.max_latency_ms : std::nan(""));
    o.field("distance_px", summary_json(p.distance));
    o.field("along_px", summary_json(p.along));
    o.field("across_px", summary_json(p.across));
    o.count("steps", p.steps);
    o.count("steps_against", p.against);
    return o.done();
}

std::string causes_json(const std::map<idle_cause, size_t>& m) {
    json_object o;
    for (const auto& [cause, n] : m) {
        const std::string label = idle_cause_label(cause);
        o.field(label.c_str(), std::to_string(n));
    }
    return o.done();
}

std::string figures_json(const run_figures& f) {
    json_object counts;
    counts.count("events", f.counts.events);
    counts.count("position_events", f.counts.position_events);
    counts.count("changed_events", f.counts.changed_events);
    counts.count("strokes", f.counts.strokes);
    counts.count("samples", f.counts.samples);

    const engagement_figures& e = f.engagement;
    json_object engagement;
    engagement.count("strokes", e.strokes);
    engagement.count("filtered", e.filtered);
    engagement.count("filtered_whole", e.filtered_whole);
    engagement.count("predicted", e.predicted);
    engagement.count("prediction_off", e.prediction_off);
    engagement.field("not_filtered", causes_json(e.left_alone));
    engagement.field("filtered_in_part", causes_json(e.cut_short));
    engagement.count("mixed_contacts", e.mixed_contacts);
    engagement.count("samples", e.samples);
    engagement.count("filtered_samples", e.filtered_samples);
    engagement.field("startup_failure", json_string(e.startup_failure));

    json_object jitter;
    jitter.count("stretches", f.jitter.stretches);
    jitter.count("frames", f.jitter.frames);
    jitter.number("duration_ms", f.jitter.duration_ms);
    jitter.number("output_rms_px", f.jitter.frames ? f.jitter.output_rms_px : std::nan(""));
    jitter.number("raw_rms_px", f.jitter.frames ? f.jitter.raw_rms_px : std::nan(""));
    jitter.number("ratio", f.jitter.ratio_defined ? f.jitter.ratio : std::nan(""));

    json_object lag;
    lag.count("stretches", f.lag.stretches);
    lag.count("frames", f.lag.frames);
    lag.number("duration_ms", f.lag.duration_ms);
    lag.number("shift_ms", f.lag.frames ? f.lag.shift_ms : std::nan(""));
    lag.number("trailing_px", f.lag.frames ? f.lag.trailing_px : std::nan(""));

    json_object overshoot;
    overshoot.count("strokes", f.overshoot.strokes);
    overshoot.field("distance_px", summary_json(f.overshoot.distance));

    json_object o;
    o.field("counts", counts.done());
    o.field("engagement", engagement.done());
    o.field("jitter", jitter.done());
    o.field("lag", lag.done());
    o.field("overshoot", overshoot.done());
    o.flag("prediction_on", f.prediction_on);
    o.field("prediction_jitter_px", summary_json(f.prediction_jitter));
    o.field("error_output", error_json(f.error_output));
    if (f.has_prediction_stage) {
        o.field("error_prediction_stage", error_json(f.error_prediction_stage));
    }
    if (f.has_without_prediction) {
        o.field("error_without_prediction", error_json(f.error_without_prediction));
    }
    o.field("error_raw", error_json(f.error_raw));
    return o.done();
}

}  // namespace

namespace {

constexpr const char* frames_header =
    "run,stroke,frame,time_ms,raw_x,raw_y,output_x,output_y,predicted_x,predicted_y,"
    "target_x,target_y,latency_ms,filtered,predicting\n";

// The rows of one stroke (numbered from 1 in its run).
void append_stroke_rows(std::string& out, const std::string& label, size_t stroke_number,
                        const stroke_frames& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
        const frame_point& f = frames[i];
        const bool predicting = f.prediction_on && f.engaged;
        const double target_ms = f.t_ms + f.latency_ms;
        const bool has_target = predicting && target_ms <= frames.back().t_ms;
        const vec target = has_target ? raw_at(frames, target_ms) : vec{};
        out += label + "," + std::to_string(stroke_number) + "," + std::to_string(i) + "," +
               number(f.t_ms, 3) + "," + number(f.raw.x, 0) + "," + number(f.raw.y, 0) + "," +
               number(f.output.x, 0) + "," + number(f.output.y, 0) + "," +
               number(f.predicted.x, 0) + "," + number(f.predicted.y, 0) + "," +
               (has_target ? number(target.x, 3) : "") + "," +
               (has_target ? number(target.y, 3) : "") + "," +
               (predicting ? number(f.latency_ms, 3) : "") + "," + (f.engaged ? "1" : "0") +
               "," + (predicting ? "1" : "0") + "\n";
    }
}

}  // namespace

export_status write_frames_csv(std::FILE* out, const std::vector<exported_strokes>& runs) {
    std::string text = frames_header;
    for (const exported_strokes& r : runs) {
        const std::string label = csv_field(r.label);
        if (!r.strokes->restart()) {
            return export_status::read_failed;
        }
        stroke s;
        for (uint64_t n = 1; n <= r.strokes->strokes(); ++n) {
            if (!r.strokes->next(s)) {
                return export_status::read_failed;
            }
            append_stroke_rows(text, label, n, frames_of(s));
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

std::string stats_json(const std::string& recording, const std::vector<exported_run>& runs) {
    std::string out = "{\"recording\":" + json_string(recording) + ",\"runs\":[";
    for (size_t i = 0; i < runs.size(); ++i) {
        json_object o;
        o.field("label", json_string(runs[i].data->label));
        o.field("settings", json_string(runs[i].settings));
        o.number("pixel_density", runs[i].data->pixel_density);
        o.field("figures", figures_json(*runs[i].figures));
        out += (i ? "," : "") + o.done();
    }
    return out + "]}\n";
}

}  // namespace workbench
