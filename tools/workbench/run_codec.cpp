/*
 * Stores a run in a stdio stream as plain field bytes and reads it back. A header comes first,
 * then for each stroke its engagement, its sample count and its samples. Nothing in the stream
 * names a field, so each put function and its get partner must keep the same order and types.
 * Bytes go out as they lie in memory, so both sides must also agree on type sizes and byte order.
 * The first failed step makes the whole call return false.
 */
#include "run_codec.h"

#include <cstdint>
#include <string>
#include <utility>

namespace workbench {
namespace {

// Read before anything else, so a stream of another kind, or one with swapped bytes, is refused at
// once.
constexpr uint32_t magic = 0x51525231;  // "QRR1"

// Copies the object's own bytes, so it suits plain numbers only; a string or vector would store
// its pointers.
template <typename T>
bool put(std::FILE* file, const T& value) {
    return std::fwrite(&value, sizeof value, 1, file) == 1;
}

template <typename T>
bool get(std::FILE* file, T& value) {
    return std::fread(&value, sizeof value, 1, file) == 1;
}

bool put_text(std::FILE* file, const std::string& text) {
    const uint64_t size = text.size();
    return put(file, size) && std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// The length is checked before memory is set aside for it: 4096 passes, 4097 fails.
bool get_text(std::FILE* file, std::string& text) {
    uint64_t size = 0;
    if (!get(file, size) || size > 4096) {
        return false;
    }
    text.assign(static_cast<size_t>(size), '\0');
    return size == 0 || std::fread(&text[0], 1, text.size(), file) == text.size();
}

bool put_engagement(std::FILE* file, const stroke_engagement& e) {
    const uint8_t cause = static_cast<uint8_t>(e.cause);
    return put(file, e.filtered) && put(file, e.predicted) && put(file, cause) &&
           put(file, e.cause_frame) && put(file, e.mixed_contact_frames);
}

bool get_engagement(std::FILE* file, stroke_engagement& e) {
    uint8_t cause = 0;
    const bool ok = get(file, e.filtered) && get(file, e.predicted) && get(file, cause) &&
                    get(file, e.cause_frame) && get(file, e.mixed_contact_frames);
    // The cast comes before the range check, so the cause counts only when this returns true. An
    // enumerator placed after key_57 would be refused until the bound moves with it.
    e.cause = static_cast<idle_cause>(cause);
    return ok && cause <= static_cast<uint8_t>(idle_cause::key_57);
}

bool put_sample(std::FILE* file, const sample& s) {
    // Two flags share a byte: 1 is prediction on, 2 is engaged, 3 is both. The reader refuses
    // anything above 3.
    const uint8_t on = (s.prediction_on ? 1 : 0) | (s.engaged ? 2 : 0);
    return put(file, s.time_us) && put(file, s.frame) && put(file, s.raw.x) &&
           put(file, s.raw.y) && put(file, s.output.x) && put(file, s.output.y) &&
           put(file, s.predicted.x) && put(file, s.predicted.y) && put(file, on) &&
           put(file, s.latency_ms);
}

bool get_sample(std::FILE* file, sample& s) {
    uint8_t on = 0;
    const bool ok = get(file, s.time_us) && get(file, s.frame) && get(file, s.raw.x) &&
                    get(file, s.raw.y) && get(file, s.output.x) && get(file, s.output.y) &&
                    get(file, s.predicted.x) && get(file, s.predicted.y) && get(file, on) &&
                    get(file, s.latency_ms);
    s.prediction_on = (on & 1) != 0;
    s.engaged = (on & 2) != 0;
    return ok && on <= 3;
}

}  // namespace

bool write_run(std::FILE* file, const run& r) {
    const uint64_t label_size = r.label.size();
    const uint8_t has_prediction = r.has_prediction_output ? 1 : 0;
    // Once `ok` is false, the && chains here and in the loops below write nothing more.
    bool ok = put(file, magic) && put(file, label_size) &&
              std::fwrite(r.label.data(), 1, r.label.size(), file) == r.label.size() &&
              put(file, r.pixel_density) && put(file, r.events) &&
              put(file, r.position_events) && put(file, r.changed_events) &&
              put(file, has_prediction) && put_text(file, r.startup_failure) &&
              put(file, r.other_device_events);
    const uint64_t strokes = r.strokes.size();
    ok = ok && put(file, strokes);
    for (const stroke& s : r.strokes) {
        const uint64_t samples = s.samples.size();
        ok = ok && put_engagement(file, s.engagement) && put(file, samples);
        for (const sample& sample : s.samples) {
            ok = ok && put_sample(file, sample);
        }
    }
    // fwrite may only fill the buffer, so a full disk can first show at the flush. The file stays
    // open for the caller.
    return ok && std::fflush(file) == 0;
}

// On false, `r` may be partly filled and should not be used.
bool read_run(std::FILE* file, run& r) {
    uint32_t found = 0;
    uint64_t label_size = 0;
    if (!get(file, found) || found != magic || !get(file, label_size) || label_size > 4096) {
        return false;
    }
    r.label.assign(static_cast<size_t>(label_size), '\0');
    uint8_t has_prediction = 0;
    uint64_t strokes = 0;
    if ((label_size > 0 && std::fread(&r.label[0], 1, r.label.size(), file) != r.label.size()) ||
        !get(file, r.pixel_density) || !get(file, r.events) || !get(file, r.position_events) ||
        !get(file, r.changed_events) || !get(file, has_prediction) ||
        !get_text(file, r.startup_failure) || !get(file, r.other_device_events) ||
        !get(file, strokes)) {
        return false;
    }
    r.has_prediction_output = has_prediction != 0;
    // A reused run would otherwise keep its earlier strokes ahead of the new ones.
    r.strokes.clear();
    for (uint64_t i = 0; i < strokes; ++i) {
        uint64_t samples = 0;
        stroke s;
        if (!get_engagement(file, s.engagement) || !get(file, samples)) {
            return false;
        }
        for (uint64_t j = 0; j < samples; ++j) {
            sample sample;
            if (!get_sample(file, sample)) {
                return false;
            }
            s.samples.push_back(sample);
        }
        r.strokes.push_back(std::move(s));
    }
    // Reading ends with the last counted stroke; bytes after it are neither read nor refused.
    return true;
}

}  // namespace workbench
