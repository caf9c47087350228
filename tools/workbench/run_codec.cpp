#include "run_codec.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace workbench {
namespace {

constexpr uint32_t magic = 0x51525232;  // "QRR2"
constexpr uint8_t stroke_tag = 'S';
constexpr uint8_t end_tag = 'E';

// A sample as bytes: time, frame, the six coordinates, the prediction flag
// and the latency.
constexpr size_t sample_bytes = 8 + 4 + 6 * 4 + 1 + 8;

template <typename T>
bool put(std::FILE* file, const T& value) {
    return std::fwrite(&value, sizeof value, 1, file) == 1;
}

template <typename T>
bool get(std::FILE* file, T& value) {
    return std::fread(&value, sizeof value, 1, file) == 1;
}

template <typename T>
unsigned char* pack(unsigned char* at, const T& value) {
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

template <typename T>
const unsigned char* unpack(const unsigned char* at, T& value) {
    std::memcpy(&value, at, sizeof value);
    return at + sizeof value;
}

void pack_sample(unsigned char* at, const sample& s) {
    const uint8_t on = s.prediction_on ? 1 : 0;
    at = pack(at, s.time_us);
    at = pack(at, s.frame);
    for (const point* p : {&s.raw, &s.output, &s.predicted}) {
        at = pack(at, p->x);
        at = pack(at, p->y);
    }
    at = pack(at, on);
    pack(at, s.latency_ms);
}

bool unpack_sample(const unsigned char* at, sample& s) {
    uint8_t on = 0;
    at = unpack(at, s.time_us);
    at = unpack(at, s.frame);
    for (point* p : {&s.raw, &s.output, &s.predicted}) {
        at = unpack(at, p->x);
        at = unpack(at, p->y);
    }
    at = unpack(at, on);
    unpack(at, s.latency_ms);
    s.prediction_on = on != 0;
    return on <= 1;
}

}  // namespace

bool write_run_start(std::FILE* file, const std::string& label, double pixel_density) {
    const uint64_t label_size = label.size();
    return put(file, magic) && put(file, label_size) &&
           std::fwrite(label.data(), 1, label.size(), file) == label.size() &&
           put(file, pixel_density);
}

bool write_stroke(std::FILE* file, const stroke& s) {
    // One write of the whole stroke.
    std::vector<unsigned char> bytes(s.samples.size() * sample_bytes);
    for (size_t i = 0; i < s.samples.size(); ++i) {
        pack_sample(bytes.data() + i * sample_bytes, s.samples[i]);
    }
    const uint64_t samples = s.samples.size();
    return put(file, stroke_tag) && put(file, samples) &&
           std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool write_run_end(std::FILE* file, const run& totals) {
    const uint8_t has_prediction = totals.has_prediction_output ? 1 : 0;
    return put(file, end_tag) && put(file, totals.events) && put(file, totals.position_events) &&
           put(file, totals.changed_events) && put(file, has_prediction) &&
           std::fflush(file) == 0;
}

bool write_run(std::FILE* file, const run& r) {
    if (!write_run_start(file, r.label, r.pixel_density)) {
        return false;
    }
    for (const stroke& s : r.strokes) {
        if (!write_stroke(file, s)) {
            return false;
        }
    }
    return write_run_end(file, r);
}

bool run_file::open(std::FILE* file) {
    file_ = file;
    failed_ = false;
    std::rewind(file);
    uint32_t found = 0;
    uint64_t label_size = 0;
    if (!get(file, found) || found != magic || !get(file, label_size) || label_size > 4096) {
        return false;
    }
    totals_ = run{};
    totals_.label.assign(static_cast<size_t>(label_size), '\0');
    if ((label_size > 0 &&
         std::fread(&totals_.label[0], 1, totals_.label.size(), file) != totals_.label.size()) ||
        !get(file, totals_.pixel_density)) {
        return false;
    }
    first_stroke_ = static_cast<int64_t>(ftello(file));
    if (first_stroke_ < 0) {
        return false;
    }
    for (;;) {
        uint8_t tag = 0;
        if (!get(file, tag)) {
            return false;
        }
        if (tag == end_tag) {
            break;
        }
        uint64_t samples = 0;
        if (tag != stroke_tag || !get(file, samples) || samples > (uint64_t{1} << 40) ||
            fseeko(file, static_cast<off_t>(samples * sample_bytes), SEEK_CUR) != 0) {
            return false;
        }
    }
    uint8_t has_prediction = 0;
    if (!get(file, totals_.events) || !get(file, totals_.position_events) ||
        !get(file, totals_.changed_events) || !get(file, has_prediction) || has_prediction > 1) {
        return false;
    }
    totals_.has_prediction_output = has_prediction != 0;
    return restart();
}

bool run_file::restart() {
    at_end_ = false;
    if (file_ == nullptr || fseeko(file_, static_cast<off_t>(first_stroke_), SEEK_SET) != 0) {
        failed_ = true;
        return false;
    }
    return true;
}

bool run_file::next(stroke& s) {
    if (at_end_ || failed_) {
        return false;
    }
    uint8_t tag = 0;
    if (!get(file_, tag)) {
        failed_ = true;
        return false;
    }
    if (tag == end_tag) {
        at_end_ = true;
        return false;
    }
    uint64_t samples = 0;
    if (tag != stroke_tag || !get(file_, samples) || samples > (uint64_t{1} << 40)) {
        failed_ = true;
        return false;
    }
    bytes_.resize(static_cast<size_t>(samples) * sample_bytes);
    if (std::fread(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
        failed_ = true;
        return false;
    }
    s.samples.resize(static_cast<size_t>(samples));
    for (size_t i = 0; i < s.samples.size(); ++i) {
        if (!unpack_sample(bytes_.data() + i * sample_bytes, s.samples[i])) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

bool read_run(std::FILE* file, run& r) {
    run_file reader;
    if (!reader.open(file)) {
        return false;
    }
    r = reader.totals();
    stroke s;
    while (reader.next(s)) {
        r.strokes.push_back(s);
    }
    return !reader.failed();
}

}  // namespace workbench
