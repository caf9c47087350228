/*
 * Turns a panel_model into JSON text and back, and derives from it the range a resting finger
 * stays in. The writer spells out each member by hand in a fixed order; the reader parses the text
 * into a json_value tree and copies figures out of it by dotted path. The two sides share only
 * those names, so a member renamed in one must be renamed in the other. Five still and count
 * totals (intervals, drops, still stretches, frames and duration) are written but not read back,
 * so after a read they hold what the caller's model held before.
 */
#include "panel/panel_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "panel/json_value.h"

namespace panel {
namespace {

std::string number(double v) {
    return json_number_text(v);
}

std::string noise(const axis_noise& n) {
    return "{\"sigma\": " + number(n.sigma) + ", \"ar1\": " + number(n.ar1) + "}";
}

}  // namespace

// An axis without a finite sigma is passed over; with neither measured, sigma stays 0 and the
// result is least_cm. With sigmas of 2 and 3 px at 150 px/cm the range is 6 * 3 / 150 = 0.12 cm,
// so a least_cm of 0.1 gives 0.12 and one of 0.2 gives 0.2.
double still_range_cm(const panel_model& m, double least_cm) {
    double sigma = 0;
    for (const double s : {m.still_x.sigma, m.still_y.sigma}) {
        if (std::isfinite(s)) {
            sigma = std::max(sigma, s);
        }
    }
    return std::max(least_cm, 6 * sigma / m.density_px_per_cm);
}

std::string model_json(const panel_model& m) {
    std::string j = "{\n";
    j += "  \"density_px_per_cm\": " + number(m.density_px_per_cm) + ",\n";
    j += "  \"density_source\": \"" + m.density_source + "\",\n";
    j += "  \"interval_ms\": {\"median\": " + number(m.interval_median_ms) +
         ", \"p5\": " + number(m.interval_p5_ms) + ", \"p95\": " + number(m.interval_p95_ms) +
         ", \"count\": " + std::to_string(m.intervals) + "},\n";
    j += "  \"drops\": {\"rate\": " + number(m.drop_rate) +
         ", \"count\": " + std::to_string(m.drops) + "},\n";
    j += "  \"still_noise_px\": {\"x\": " + noise(m.still_x) + ", \"y\": " + noise(m.still_y) +
         ", \"spread\": " + number(m.still_spread_px) +
         ", \"stretches\": " + std::to_string(m.still_stretches) +
         ", \"frames\": " + std::to_string(m.still_frames) +
         ", \"duration_ms\": " + number(m.still_duration_ms) + "},\n";
    j += "  \"spikes\": {\"rate\": " + number(m.spike_rate) +
         ", \"amplitude_px\": " + number(m.spike_amplitude_px) + "},\n";
    j += "  \"moving_noise_px\": [";
    for (size_t i = 0; i < m.moving.size(); ++i) {
        const moving_band& b = m.moving[i];
        j += std::string(i == 0 ? "\n" : ",\n") + "    {\"speed_cm_s\": [" + number(b.low_cm_s) +
             ", " + number(b.high_cm_s) + "], \"sigma\": " + number(b.sigma) +
             ", \"windows\": " + std::to_string(b.windows) + "}";
    }
    // Without bands the bracket closes on the same line, as "[]"; otherwise it goes on a line of
    // its own below the last band.
    j += m.moving.empty() ? "],\n" : "\n  ],\n";
    j += "  \"quantisation_px\": {\"x\": " + number(m.step_x) + ", \"y\": " + number(m.step_y) +
         "},\n";
    j += "  \"area_px\": {\"x_min\": " + number(m.x_min) + ", \"x_max\": " + number(m.x_max) +
         ", \"y_min\": " + number(m.y_min) + ", \"y_max\": " + number(m.y_max) + "}\n";
    j += "}\n";
    return j;
}

namespace {

// A number member at `path`: absent leaves `out`, null makes it NaN.
bool take(const json_value& doc, const char* path, double& out, std::string& error) {
    const json_value* v = doc.at(path);
    if (v == nullptr) {
        return true;
    }
    if (v->type == json_value::kind::null) {
        out = not_measured;
        return true;
    }
    if (v->type != json_value::kind::number) {
        error = std::string(path) + " is not a number";
        return false;
    }
    out = v->number;
    return true;
}

}  // namespace

// Writes into `m` as it goes and checks ranges last, so a failed read can leave some members
// changed. Absent members keep what `m` came with, so pass a fresh model to get the defaults.
bool read_model(const std::string& document, panel_model& m, int& line, std::string& error) {
    json_value doc;
    if (!parse_json(document, doc, line, error)) {
        return false;
    }
    line = 1;
    if (doc.type != json_value::kind::object) {
        error = "a panel model is a JSON object";
        return false;
    }
    // Each row ties a dotted path to the double it fills; the counts are size_t and can't join
    // this table.
    const struct {
        const char* path;
        double* value;
    } numbers[] = {
        {"density_px_per_cm", &m.density_px_per_cm},
        {"interval_ms.median", &m.interval_median_ms},
        {"interval_ms.p5", &m.interval_p5_ms},
        {"interval_ms.p95", &m.interval_p95_ms},
        {"drops.rate", &m.drop_rate},
        {"still_noise_px.x.sigma", &m.still_x.sigma},
        {"still_noise_px.x.ar1", &m.still_x.ar1},
        {"still_noise_px.y.sigma", &m.still_y.sigma},
        {"still_noise_px.y.ar1", &m.still_y.ar1},
        {"still_noise_px.spread", &m.still_spread_px},
        {"spikes.rate", &m.spike_rate},
        {"spikes.amplitude_px", &m.spike_amplitude_px},
        {"quantisation_px.x", &m.step_x},
        {"quantisation_px.y", &m.step_y},
        {"area_px.x_min", &m.x_min},
        {"area_px.x_max", &m.x_max},
        {"area_px.y_min", &m.y_min},
        {"area_px.y_max", &m.y_max},
    };
    for (const auto& n : numbers) {
        if (!take(doc, n.path, *n.value, error)) {
            return false;
        }
    }
    if (const json_value* bands = doc.find("moving_noise_px");
        bands != nullptr && bands->type == json_value::kind::array) {
        // An array replaces the bands `m` had, even when it is empty.
        m.moving.clear();
        for (const json_value& b : bands->items) {
            const json_value* speed = b.find("speed_cm_s");
            const json_value* sigma = b.find("sigma");
            const json_value* windows = b.find("windows");
            // sigma only has to be present, as null is a valid value for it; windows must be a
            // number because it is cast to a count below.
            if (speed == nullptr || speed->type != json_value::kind::array ||
                speed->items.size() != 2 || sigma == nullptr || windows == nullptr ||
                windows->type != json_value::kind::number) {
                error =
                    "moving_noise_px: each band needs speed_cm_s [LOW, HIGH], sigma and windows";
                return false;
            }
            moving_band band;
            band.low_cm_s = speed->items[0].number;
            // JSON has no infinity, so a null upper limit stands for it: [50, null] is the band
            // from 50 cm/s up.
            band.high_cm_s =
                speed->items[1].type == json_value::kind::null ? INFINITY : speed->items[1].number;
            band.sigma = sigma->type == json_value::kind::number ? sigma->number : not_measured;
            band.windows = static_cast<size_t>(windows->number);
            m.moving.push_back(band);
        }
    }
    if (const json_value* source = doc.find("density_source");
        source != nullptr && source->type == json_value::kind::string) {
        m.density_source = source->text;
    }
    // Written as a negation so that NaN, which compares false with everything, is refused too: a
    // null density ends here.
    if (!(m.density_px_per_cm > 0)) {
        error = "density_px_per_cm must be a number above 0";
        return false;
    }
    // The default median is NaN, so a document without one fails here when the model was fresh;
    // exactly 1000 passes.
    if (!(m.interval_median_ms > 0) || m.interval_median_ms > 1000) {
        error = "interval_ms.median must be a number of milliseconds above 0 (at most 1000)";
        return false;
    }
    return true;
}

}  // namespace panel
