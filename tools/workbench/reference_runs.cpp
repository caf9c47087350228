/*
 * Turns a filter choice given as text into a checked reference_filter, then replays recorded raw
 * strokes through it to make a run to set beside the recorded one. parse_reference has to succeed
 * first, because filter_stroke uses the filter's kind and values without checking them.
 * reference_run, which holds all strokes in memory, and reference_strokes, which makes one per
 * read, share reference_header and filter_stroke, so both filter alike. No filter state passes
 * from one stroke to the next.
 */
#include "workbench/reference_runs.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace workbench {
namespace {

bool parse_values(std::string_view text, std::vector<double>& values) {
    values.clear();
    size_t at = 0;
    // The bound includes text.size() so that an empty text or a trailing comma yields an empty
    // item and fails: "1," gives "1", then an empty item at 2. After the last item, at is size + 1
    // and the loop ends.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string_view::npos) {
            comma = text.size();
        }
        const std::string item(text.substr(at, comma - at));
        if (item.empty()) {
            return false;
        }
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(item.c_str(), &end);
        // The whole item must be consumed, so "1x" fails; isfinite is needed because strtod also
        // accepts "inf" and "nan".
        if (errno != 0 || end != item.c_str() + item.size() || !std::isfinite(v)) {
            return false;
        }
        values.push_back(v);
        at = comma + 1;
    }
    return true;
}

int32_t& axis_of(point& p, int axis) {
    return axis == 0 ? p.x : p.y;
}
int32_t axis_of(const point& p, int axis) {
    return axis == 0 ? p.x : p.y;
}

}  // namespace

bool parse_reference(std::string_view choice, reference_filter& filter, std::string& error) {
    const size_t colon = choice.find(':');
    const std::string_view name = choice.substr(0, colon);
    const reference::filter* kind = reference::find_filter(name);
    if (kind == nullptr) {
        error = "unknown filter \"" + std::string(name) + "\" (" + reference::filter_names() + ")";
        return false;
    }
    std::vector<double> values;
    for (size_t i = 0; i < kind->parameter_count; ++i) {
        values.push_back(kind->parameters[i].default_value);
    }
    // Taken before parse_values clears the defaults; the count must match before check() and
    // describe() get a bare pointer to the values.
    const size_t wanted = values.size();
    if (colon != std::string_view::npos &&
        (!parse_values(choice.substr(colon + 1), values) || values.size() != wanted)) {
        error = std::string(name) + " needs " + std::to_string(wanted) +
                " comma-separated numbers after the colon, got \"" +
                std::string(choice.substr(colon + 1)) + "\"";
        return false;
    }
    for (const double v : values) {
        if (v < 0) {
            error = std::string(name) + " takes no negative numbers";
            return false;
        }
    }
    if (!kind->check(values.data(), error)) {
        return false;
    }
    // The filter is written only from here on, so a rejected choice leaves the caller's filter as
    // it was.
    filter.kind = kind;
    filter.values = values;
    std::string list;
    for (size_t i = 0; i < values.size(); ++i) {
        list += (i ? "," : "") + reference::number_text(values[i]);
    }
    // Built from the values in use, so a bare name still gets its defaults spelled out.
    filter.label = std::string(name) + " " + list;
    filter.settings = kind->describe(values.data());
    return true;
}

namespace {

// The run's counts, without its strokes or changed events.
run reference_header(const run& recorded, const reference_filter& filter) {
    run r;
    r.label = filter.label;
    r.pixel_density = recorded.pixel_density;
    r.events = recorded.events;
    r.position_events = recorded.position_events;
    return r;
}

// The filter on one recorded stroke; adds the events it changed.
void filter_stroke(const stroke& in, const reference_filter& filter, stroke& out,
                   uint64_t& changed_events) {
    // A negative latency_parameter means the filter does not predict; otherwise it is the index of
    // the latency in the filter's values.
    const int latency = filter.kind->latency_parameter;
    const bool predicts = latency >= 0;
    out.samples.clear();
    out.engagement = stroke_engagement{};
    const std::unique_ptr<reference::axis> axes[2] = {filter.kind->make_axis(filter.values.data()),
                                                      filter.kind->make_axis(filter.values.data())};
    axes[0]->reset();
    axes[1]->reset();
    for (size_t i = 0; i < in.samples.size(); ++i) {
        sample s = in.samples[i];
        const sample* before = i > 0 ? &out.samples[i - 1] : nullptr;
        // An axis that did not move keeps its last filtered value: from raw (10,20) to (12,20)
        // only x is stepped, and y repeats the previous output.
        s.output = before != nullptr ? before->output : s.raw;
        for (int axis = 0; axis < 2; ++axis) {
            // The axis of this sample's event: the one whose raw value
            // moved (both at the stroke's first sample).
            const bool moved =
                before == nullptr || axis_of(s.raw, axis) != axis_of(in.samples[i - 1].raw, axis);
            if (moved) {
                axis_of(s.output, axis) = static_cast<int32_t>(
                    std::lrint(axes[axis]->step(axis_of(s.raw, axis), s.time_us)));
                // Counted per axis, so a stroke's first sample can add two.
                changed_events += axis_of(s.output, axis) != axis_of(s.raw, axis) ? 1 : 0;
            }
        }
        s.predicted = s.output;
        s.engaged = true;
        s.prediction_on = predicts;
        s.latency_ms = predicts ? filter.values[latency] : s.latency_ms;
        out.samples.push_back(s);
    }
    out.engagement.filtered = static_cast<uint32_t>(out.samples.size());
    out.engagement.predicted = predicts ? out.engagement.filtered : 0;
}

}  // namespace

run reference_run(const run& recorded, const reference_filter& filter) {
    run r = reference_header(recorded, filter);
    for (const stroke& in : recorded.strokes) {
        stroke out;
        filter_stroke(in, filter, out, r.changed_events);
        r.strokes.push_back(std::move(out));
    }
    return r;
}

// The recorded strokes and the filter are held by reference and must outlive this object;
// recorded_header is read only here.
reference_strokes::reference_strokes(const run& recorded_header, stroke_reader& recorded,
                                     const reference_filter& filter)
    : recorded_(recorded), filter_(filter), header_(reference_header(recorded_header, filter)) {}

bool reference_strokes::restart() {
    at_ = 0;
    if (counting_) {
        header_.changed_events = 0;  // a pass cut short: count again from the start
    }
    return recorded_.restart();
}

bool reference_strokes::next(stroke& s) {
    if (!recorded_.next(in_)) {
        return false;
    }
    // filter_stroke always adds to its counter, so a local one keeps later passes out of the
    // header.
    uint64_t changed = 0;
    filter_stroke(in_, filter_, s, changed);
    if (counting_) {
        header_.changed_events += changed;
    }
    // Once every stroke has been read the count is final. With three strokes, a restart after two
    // zeroes it, while one after the third leaves it alone.
    if (++at_ == recorded_.strokes()) {
        counting_ = false;
    }
    return true;
}

}  // namespace workbench
