/*
 * Stores a run in a stdio file and reads it back whole, stroke by stroke, or while it is still
 * being written. run_writer puts down a placeholder header, appends the strokes as they come, then
 * the run's counts, and last goes back to fill in the header. run_reader needs that finished
 * header and indexes the strokes from it, whereas following_run_reader skips it and goes by the
 * file's growing size, the strokes' marks and a shared run_end. The readers pass strokes through
 * settle(), since the end of a run can change how its samples count.
 */
#include "run_data/run_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace workbench {
namespace {

// Written in the machine's own byte order, so it also catches a file from a machine of the
// opposite order: there it reads as 0x31525251 and read_header refuses the run.
constexpr uint32_t magic = 0x51525231;  // "QRR1"

// Each stroke begins with a mark that tells whether the end of the run can
// still change it; the run's counts begin with a mark of their own, so
// that a reader following a run being written knows where its strokes end.
enum : uint8_t { counts_mark = 0, settled_mark = 1, unsettled_mark = 2 };

// Writes the value's bytes as they lie in memory, so the width of each field's type is part of the
// format: changing one in the model shifts everything behind it.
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

bool get_text(std::FILE* file, std::string& text) {
    uint64_t size = 0;
    // The length is checked before the string is sized, so a damaged length cannot ask for a huge
    // buffer. A text must stay within 4096 bytes to be read back.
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
    e.cause = static_cast<idle_cause>(cause);
    // key_57 is taken as the highest cause. A cause with a higher value is refused here and in
    // unpack_stroke_head unless both bounds move with it.
    return ok && cause <= static_cast<uint8_t>(idle_cause::key_57);
}

// A sample as bytes: time, frame, the six coordinates, the flags (bit 0
// prediction on, bit 1 engaged) and the latency. A stroke's samples are
// packed into one buffer and written or read in one call.
constexpr size_t sample_bytes = 8 + 4 + 6 * 4 + 1 + 8;

// Copies with memcpy because the packed fields are not aligned: in a sample the time is at 0, the
// frame at 8, the coordinates at 12 to 35, the flags at 36 and the latency at 37. Returns the
// place for the next field.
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
    const uint8_t on = (s.prediction_on ? 1 : 0) | (s.engaged ? 2 : 0);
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
    s.prediction_on = (on & 1) != 0;
    s.engaged = (on & 2) != 0;
    // Only bits 0 and 1 are ever written, so a value above 3 means these bytes are not a sample.
    return on <= 3;
}

void pack_samples(const std::vector<sample>& samples, std::vector<unsigned char>& bytes) {
    bytes.resize(samples.size() * sample_bytes);
    for (size_t i = 0; i < samples.size(); ++i) {
        pack_sample(bytes.data() + i * sample_bytes, samples[i]);
    }
}

bool get_samples(std::FILE* file, uint64_t count, std::vector<sample>& samples,
                 std::vector<unsigned char>& bytes) {
    // With at most 2^40 samples of 45 bytes, the byte count stays far inside 64 bits and the
    // multiplication below cannot wrap there.
    if (count > (uint64_t{1} << 40)) {
        return false;
    }
    bytes.resize(static_cast<size_t>(count) * sample_bytes);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        return false;
    }
    samples.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!unpack_sample(bytes.data() + i * sample_bytes, samples[i])) {
            return false;
        }
    }
    return true;
}

// The header: magic, strokes, where the run's counts begin (from the
// header's start) and the flags (bit 0 untraced, bit 1 no
// BTN_TOUCH).
constexpr off_t header_bytes = 4 + 8 + 8 + 1;

bool put_header(std::FILE* file, uint64_t strokes, uint64_t counts_at, uint8_t flags) {
    return put(file, magic) && put(file, strokes) && put(file, counts_at) && put(file, flags);
}

// get_counts reads these fields back in the same order and widths; the two must change together.
bool put_counts(std::FILE* file, const run& r) {
    const uint64_t label_size = r.label.size();
    const uint8_t has_prediction = r.has_prediction_output ? 1 : 0;
    return put(file, label_size) &&
           std::fwrite(r.label.data(), 1, r.label.size(), file) == r.label.size() &&
           put(file, r.pixel_density) && put(file, r.events) && put(file, r.position_events) &&
           put(file, r.changed_events) && put(file, has_prediction) &&
           put_text(file, r.startup_failure) && put(file, r.other_device_events);
}

bool get_counts(std::FILE* file, run& r) {
    uint64_t label_size = 0;
    if (!get(file, label_size) || label_size > 4096) {
        return false;
    }
    r.label.assign(static_cast<size_t>(label_size), '\0');
    uint8_t has_prediction = 0;
    if ((label_size > 0 && std::fread(&r.label[0], 1, r.label.size(), file) != r.label.size()) ||
        !get(file, r.pixel_density) || !get(file, r.events) || !get(file, r.position_events) ||
        !get(file, r.changed_events) || !get(file, has_prediction) ||
        !get_text(file, r.startup_failure) || !get(file, r.other_device_events)) {
        return false;
    }
    r.has_prediction_output = has_prediction != 0;
    // Strokes left from an earlier use of the run go, so read_run can append to an empty list.
    r.strokes.clear();
    return true;
}

// Reads the header and the run's counts and leaves the file at the first
// stroke, whose offset goes into `first`.
bool read_header(std::FILE* file, run& r, uint64_t& strokes, stroke_settling& how, int64_t& first,
                 int64_t* counts = nullptr, bool* prediction_on = nullptr) {
    const off_t base = ftello(file);
    uint32_t found = 0;
    uint64_t counts_at = 0;
    uint8_t flags = 0;
    // The counts cannot begin inside the 21 header bytes, which also turns away the placeholder
    // header, whose counts_at is 0. The upper bound keeps base + counts_at from overflowing off_t.
    if (base < 0 || !get(file, found) || found != magic || !get(file, strokes) ||
        !get(file, counts_at) || !get(file, flags) || flags > 7 ||
        counts_at < static_cast<uint64_t>(header_bytes) ||
        counts_at > static_cast<uint64_t>(std::numeric_limits<off_t>::max() - base)) {
        return false;
    }
    how.untraced = (flags & 1) != 0;
    how.no_touch_key = (flags & 2) != 0;
    // Bit 2 of the flags is set when at least one sample of the run had prediction on, so a reader
    // learns this without going through the strokes.
    if (prediction_on != nullptr) {
        *prediction_on = (flags & 4) != 0;
    }
    if (counts != nullptr) {
        *counts = base + static_cast<int64_t>(counts_at);
    }
    first = base + header_bytes;
    uint8_t mark = 0;
    // The counts lie behind the strokes, so they are read first by a jump there, and the file is
    // then set back to the first stroke.
    return fseeko(file, base + static_cast<off_t>(counts_at), SEEK_SET) == 0 && get(file, mark) &&
           mark == counts_mark && get_counts(file, r) &&
           fseeko(file, base + header_bytes, SEEK_SET) == 0;
}

bool read_stroke(std::FILE* file, stroke& s, std::vector<unsigned char>& bytes,
                 const stroke_settling& how) {
    uint64_t samples = 0;
    uint8_t mark = 0;
    s.engagement = stroke_engagement{};
    if (!get(file, mark) || (mark != settled_mark && mark != unsettled_mark) ||
        !get_engagement(file, s.engagement) || !get(file, samples) ||
        !get_samples(file, samples, s.samples, bytes)) {
        return false;
    }
    // The end of the run is known here, so the stroke is settled whatever its mark says; settling
    // a stroke twice gives the same result as once.
    settle(s, how);
    return true;
}

}  // namespace

// Without traces the recorded engagement is dropped and counted anew from the samples: 3 samples,
// 2 of them with prediction on, give filtered 3 and predicted 2. Otherwise only the cause can
// change, from no_touch_down to no_touch_key, and the counts stay.
void settle(stroke& s, const stroke_settling& how) {
    stroke_engagement& e = s.engagement;
    if (how.untraced) {
        e = stroke_engagement{};
        for (sample& x : s.samples) {
            x.engaged = true;
            ++e.filtered;
            e.predicted += x.prediction_on ? 1 : 0;
        }
    } else if (how.no_touch_key && e.cause == idle_cause::no_touch_down) {
        e.cause = idle_cause::no_touch_key;
    }
}

bool run_writer::begin(std::FILE* file) {
    file_ = file;
    strokes_ = 0;
    prediction_on_ = false;
    // The run may begin anywhere in the file; the offset of its counts is stored relative to this
    // place.
    base_ = ftello(file);
    // A header that reads as nothing until finish() writes the real one.
    ok_ = base_ >= 0 && put_header(file, 0, 0, 0);
    return ok_;
}

// Appends at the file's current position, so nothing else may move the file between begin() and
// finish(). After one failed write, later calls write nothing and return false.
bool run_writer::add(const stroke& s, bool settled) {
    if (!ok_) {
        return false;
    }
    const uint64_t samples = s.samples.size();
    const uint8_t mark = settled ? settled_mark : unsettled_mark;
    for (const sample& x : s.samples) {
        // Gathered over all strokes for bit 2 of the header's flags, which finish() writes.
        prediction_on_ = prediction_on_ || x.prediction_on;
    }
    pack_samples(s.samples, bytes_);
    ok_ = put(file_, mark) && put_engagement(file_, s.engagement) && put(file_, samples) &&
          std::fwrite(bytes_.data(), 1, bytes_.size(), file_) == bytes_.size();
    ++strokes_;
    return ok_;
}

bool run_writer::finish(const run& counts, const stroke_settling& how) {
    // An earlier failure gives -1, which fails the first test below, so neither counts nor header
    // are written.
    const off_t at = ok_ ? ftello(file_) : -1;
    const off_t base = static_cast<off_t>(base_);
    const uint8_t flags =
        (how.untraced ? 1 : 0) | (how.no_touch_key ? 2 : 0) | (prediction_on_ ? 4 : 0);
    const uint8_t mark = counts_mark;
    // The real header goes in only after the counts are written, so a run that breaks off before
    // then keeps its placeholder and is not read as complete. The last seek leaves the file at its
    // end, where another run can begin.
    ok_ = at >= base + header_bytes && put(file_, mark) && put_counts(file_, counts) &&
          fseeko(file_, base, SEEK_SET) == 0 &&
          put_header(file_, strokes_, static_cast<uint64_t>(at - base), flags) &&
          fseeko(file_, 0, SEEK_END) == 0 && std::fflush(file_) == 0;
    return ok_;
}

bool write_run(std::FILE* file, const run& r) {
    run_writer writer;
    if (!writer.begin(file)) {
        return false;
    }
    for (const stroke& s : r.strokes) {
        if (!writer.add(s)) {
            return false;
        }
    }
    return writer.finish(r, stroke_settling{});
}

// Expects the file at the run's header. On success it is left behind the last stroke, ahead of the
// counts, and not at the end of the run; on failure r may hold part of the run.
bool read_run(std::FILE* file, run& r) {
    uint64_t strokes = 0;
    stroke_settling how;
    int64_t first = 0;
    if (!read_header(file, r, strokes, how, first)) {
        return false;
    }
    std::vector<unsigned char> bytes;
    for (uint64_t i = 0; i < strokes; ++i) {
        stroke s;
        if (!read_stroke(file, s, bytes, how)) {
            return false;
        }
        r.strokes.push_back(std::move(s));
    }
    return true;
}

namespace {

// A stroke's mark, engagement and sample count, ahead of its samples.
constexpr size_t stroke_head_bytes = 1 + 17 + 8;

// Reads from a buffer the fields that read_stroke takes from the file one by one; both must follow
// the order in run_writer::add. The cause is checked after the cast, so the engagement counts only
// when this returns true.
bool unpack_stroke_head(const unsigned char* at, uint8_t& mark, stroke_engagement& e,
                        uint64_t& samples) {
    uint8_t cause = 0;
    at = unpack(at, mark);
    at = unpack(at, e.filtered);
    at = unpack(at, e.predicted);
    at = unpack(at, cause);
    at = unpack(at, e.cause_frame);
    at = unpack(at, e.mixed_contact_frames);
    unpack(at, samples);
    e.cause = static_cast<idle_cause>(cause);
    return (mark == settled_mark || mark == unsettled_mark) &&
           cause <= static_cast<uint8_t>(idle_cause::key_57) && samples <= (uint64_t{1} << 40);
}

}  // namespace

bool run_reader::open(std::FILE* file, run& header) {
    file_ = file;
    prediction_on_ = false;
    int64_t counts = 0;
    if (!read_header(file, header, strokes_, settling_, first_, &counts, &prediction_on_)) {
        return false;
    }
    // Every stroke's head reads, and the strokes fill the space up to the
    // run's counts exactly: their samples are read when the strokes are.
    int64_t at = first_;
    offsets_.clear();
    for (uint64_t i = 0; i < strokes_; ++i) {
        offsets_.push_back(at);
        unsigned char head[stroke_head_bytes];
        uint8_t mark = 0;
        stroke_engagement e;
        uint64_t samples = 0;
        if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0 ||
            std::fread(head, 1, sizeof head, file) != sizeof head ||
            !unpack_stroke_head(head, mark, e, samples)) {
            return false;
        }
        // A stroke of 2 samples takes 26 + 2 * 45 = 116 bytes, so with the header at 0 the first
        // stroke is at 21 and the second at 137.
        at += static_cast<int64_t>(sizeof head + samples * sample_bytes);
        if (at > counts) {
            return false;
        }
    }
    return at == counts && restart();
}

bool run_reader::restart() {
    read_ = 0;
    at_ = first_;
    return fseeko(file_, static_cast<off_t>(first_), SEEK_SET) == 0;
}

namespace {

// A run_reader on a file it opened itself, which it closes.
class owning_run_reader : public stroke_reader {
public:
    owning_run_reader(const run_reader& reader, std::FILE* file) : reader_(reader), file_(file) {}
    // The reader is handed a plain FILE pointer and does not close it; this class does, so a
    // cloned reader releases its file when it is destroyed.
    ~owning_run_reader() override { std::fclose(file_); }
    owning_run_reader(const owning_run_reader&) = delete;
    owning_run_reader& operator=(const owning_run_reader&) = delete;
    uint64_t strokes() const override { return reader_.strokes(); }
    bool restart() override { return reader_.restart(); }
    bool next(stroke& s) override { return reader_.next(s); }
    bool seek(uint64_t index) override { return reader_.seek(index); }
    std::unique_ptr<stroke_reader> clone() const override { return reader_.clone(); }

private:
    run_reader reader_;
    std::FILE* file_;
};

}  // namespace

// Opening the descriptor again through /proc gives the copy a file position of its own, so the two
// readers do not move each other. The stroke offsets are copied, not gathered again.
std::unique_ptr<stroke_reader> run_reader::clone() const {
    if (file_ == nullptr) {
        return nullptr;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fileno(file_));
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    run_reader reader = *this;
    reader.file_ = file;
    auto copy = std::make_unique<owning_run_reader>(reader, file);
    // On failure the copy is destroyed on return and closes the file with it.
    if (!copy->restart()) {
        return nullptr;
    }
    return copy;
}

// Only notes the place; next() sees that the file is elsewhere and moves it. An index equal to the
// number of strokes is refused.
bool run_reader::seek(uint64_t index) {
    if (index >= strokes_ || index >= offsets_.size()) {
        return false;
    }
    read_ = index;
    at_ = offsets_[static_cast<size_t>(index)];
    return true;
}

bool run_reader::next(stroke& s) {
    if (read_ >= strokes_) {
        return false;
    }
    // Another run's reader may have read the file since.
    if (ftello(file_) != at_ && fseeko(file_, static_cast<off_t>(at_), SEEK_SET) != 0) {
        return false;
    }
    if (!read_stroke(file_, s, bytes_, settling_)) {
        return false;
    }
    // at_ and read_ move on only after the stroke was read, so a failed read leaves the reader at
    // the same stroke.
    at_ = ftello(file_);
    ++read_;
    return at_ >= 0;
}

void run_end::ended(uint64_t strokes, const stroke_settling& how) {
    if (over()) {
        return;
    }
    strokes_ = strokes;
    how_ = how;
    // The count and the settling are stored before the state, and release makes them visible to a
    // thread that sees the new state through the acquire in wait().
    state_.store(ended_well, std::memory_order_release);
}

// Takes effect only while the run is open: an end already reported stays as it is.
void run_end::failed() {
    int state = open;
    state_.compare_exchange_strong(state, ended_badly, std::memory_order_acq_rel);
}

// Polls once a millisecond and does not return while the run is open, so the writing side must
// call ended() or failed() however it leaves off. The values handed out mean something only when
// this returns true.
bool run_end::wait(uint64_t& strokes, stroke_settling& how) const {
    int state = open;
    while ((state = state_.load(std::memory_order_acquire)) == open) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    strokes = strokes_;
    how = how_;
    return state == ended_well;
}

// Takes over the descriptor, which the destructor closes. at_ is set from first_, so first_ must
// stay declared ahead of it. The header is stepped over unread, as it is a placeholder until the
// run is finished.
following_run_reader::following_run_reader(int descriptor, int64_t at,
                                           std::shared_ptr<const run_end> end)
    : descriptor_(descriptor), first_(at + header_bytes), at_(first_), end_(std::move(end)) {}

following_run_reader::~following_run_reader() {
    close(descriptor_);
}

std::unique_ptr<following_run_reader> following_run_reader::open(
    int descriptor, int64_t at, std::shared_ptr<const run_end> end) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
    // The caller keeps its own descriptor; the reader gets a separate read-only one. The leading
    // :: picks the system call over the member function of the same name.
    const int own = ::open(path, O_RDONLY | O_CLOEXEC);
    if (own < 0) {
        return nullptr;
    }
    return std::unique_ptr<following_run_reader>(new following_run_reader(own, at, std::move(end)));
}

std::unique_ptr<stroke_reader> following_run_reader::clone() const {
    // Goes back to the header's place because the constructor adds header_bytes again. The copy
    // starts at the first stroke, wherever this reader stands.
    const int64_t header_at = first_ - header_bytes;
    return open(descriptor_, header_at, end_);
}

// Blocks until the run is over, and gives 0 for a run that ended badly.
uint64_t following_run_reader::strokes() const {
    uint64_t count = 0;
    stroke_settling how;
    return end_->wait(count, how) ? count : 0;
}

// Waits until the file reaches from + size bytes. Written data can arrive in pieces that end
// inside a stroke, so callers wait for each part before reading it.
bool following_run_reader::wait_for(int64_t from, size_t size) const {
    const int64_t needed = from + static_cast<int64_t>(size);
    for (;;) {
        // Read before the size: once the run is over, all of it is in the file.
        const bool over = end_->over();
        struct stat info;
        if (fstat(descriptor_, &info) != 0) {
            return false;
        }
        if (static_cast<int64_t>(info.st_size) >= needed) {
            return true;
        }
        if (over) {
            return false;
        }
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// pread takes its own offset and may return less than asked for, hence the loop; reaching the end
// of the file early counts as failure.
bool following_run_reader::read_at(int64_t from, void* to, size_t size) const {
    char* into = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t got = pread(descriptor_, into, size, static_cast<off_t>(from));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        into += got;
        from += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Answers from the mark at at_ where it can, so strokes can be handed out before the run's end is
// known. For another index than the current one there is no known place to look, and the answer
// waits for the final count.
bool following_run_reader::more(uint64_t read) {
    if (read != read_ || end_->over()) {
        return read < strokes();
    }
    // The mark at the next stroke's place tells whether one comes.
    uint8_t mark = counts_mark;
    if (!wait_for(at_, 1) || !read_at(at_, &mark, 1)) {
        return read < strokes();
    }
    // A counts mark means no stroke follows, but the answer still comes from the final count,
    // which waits for the run to be over.
    return mark != counts_mark || read < strokes();
}

bool following_run_reader::restart() {
    read_ = 0;
    at_ = first_;
    return true;
}

bool following_run_reader::next(stroke& s) {
    if (!more(read_)) {
        return false;
    }
    unsigned char head[stroke_head_bytes];
    uint8_t mark = 0;
    uint64_t samples = 0;
    s.engagement = stroke_engagement{};
    if (!wait_for(at_, sizeof head) || !read_at(at_, head, sizeof head) ||
        !unpack_stroke_head(head, mark, s.engagement, samples)) {
        return false;
    }
    // Matters where size_t has 32 bits: the limit of 2^40 samples alone would let the byte count
    // wrap.
    if (samples > SIZE_MAX / sample_bytes) {
        return false;
    }
    const size_t size = static_cast<size_t>(samples) * sample_bytes;
    bytes_.resize(size);
    // A stroke without samples skips the read, as the empty buffer's data() may be null.
    if (!wait_for(at_ + static_cast<int64_t>(sizeof head), size) ||
        (size > 0 && !read_at(at_ + static_cast<int64_t>(sizeof head), bytes_.data(), size))) {
        return false;
    }
    s.samples.resize(static_cast<size_t>(samples));
    for (size_t i = 0; i < s.samples.size(); ++i) {
        if (!unpack_sample(bytes_.data() + i * sample_bytes, s.samples[i])) {
            return false;
        }
    }
    stroke_settling how;
    // Only an unsettled stroke has to wait for the run's end; a settled one is handed out at once.
    // If the run ends badly, the unsettled stroke is not handed out.
    if (mark == unsettled_mark) {
        uint64_t count = 0;
        if (!end_->wait(count, how)) {
            return false;
        }
    }
    settle(s, how);
    // The place moves on only now, so after a failure above a new call tries the same stroke
    // again.
    at_ += static_cast<int64_t>(sizeof head + size);
    ++read_;
    return true;
}

}  // namespace workbench
