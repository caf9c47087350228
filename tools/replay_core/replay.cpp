#include "replay_core/replay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "forms/ahead_reader.h"
#include "forms/devices.h"
#include "forms/logcat.h"
#include "files/temporary_file.h"
#include "forms/line_reader.h"
#include "forms/numbers.h"
#include "forms/tuning_line.h"

namespace replay {
namespace {

// "quillon-replay: NAME:LINE: message" on standard error; returns 1.
int report_line_error(const char* input_name, long line, const std::string& message) {
    // What was written before this line comes first on a shared terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "quillon-replay: %s:%ld: %s\n", input_name, line, message.c_str());
    return 1;
}

// Where `size` more bytes fit the room left in the stream's buffer, or
// null. Bytes copied there and passed (`taken`) are written as fwrite
// would write them, without a call per line; a stream buffered by lines or
// not at all has no such room (putc takes its bytes the same way).
char* room_in(std::FILE* output, size_t size) {
#if defined(__GLIBC__)
    if (output->_IO_write_end - output->_IO_write_ptr >= static_cast<std::ptrdiff_t>(size)) {
        return output->_IO_write_ptr;
    }
#else
    (void)output;
    (void)size;
#endif
    return nullptr;
}

void taken(std::FILE* output, size_t size) {
#if defined(__GLIBC__)
    output->_IO_write_ptr += size;
#else
    (void)output;
    (void)size;
#endif
}

// Writes `text` to `output` (when not null); false with a message when it cannot.
bool write_out(std::FILE* output, std::string_view text) {
    if (output == nullptr) {
        return true;
    }
    if (char* room = room_in(output, text.size())) {
        std::memcpy(room, text.data(), text.size());
        taken(output, text.size());
        return true;
    }
    // The stream is this thread's alone: no lock per line.
    if (fwrite_unlocked(text.data(), 1, text.size(), output) == text.size()) {
        return true;
    }
    std::fprintf(stderr, "quillon-replay: cannot write the output: %s\n", std::strerror(errno));
    return false;
}

// Writes the event line `out` (the line as it came in, with its line feed)
// with its new value straight into the stream's buffer, where the form can
// write it there: false when it cannot, and nothing is written.
bool write_in_place(std::FILE* output, std::string_view out, const line_form& form,
                    const event_line& event, int32_t value) {
    char* room = form.write_value_in_place != nullptr ? room_in(output, out.size()) : nullptr;
    if (room == nullptr) {
        return false;
    }
    std::memcpy(room, out.data(), out.size());
    if (!form.write_value_in_place(room, event, value)) {
        return false;
    }
    taken(output, out.size());
    return true;
}

}  // namespace

int replay_stream(int input, const char* input_name, std::FILE* output, run_context& context,
                  recording_form* found) {
    line_reader reader(input);
    // A UTF-8 byte-order mark is no part of the first line: it comes out
    // first, and the form is told and read from what follows it.
    static const char bom[] = "\xEF\xBB\xBF";
    while (reader.pending().size() < 3 && !reader.at_end_of_stream() && reader.fill()) {
    }
    if (reader.pending().substr(0, 3) == bom) {
        reader.drop(3);
        if (!write_out(output, bom)) {
            return 1;
        }
    }
    // Enough of the stream to see its first line that is not a comment.
    recording_form form = detect_form(reader.pending(), false);
    while (form == recording_form::undecided) {
        errno = 0;
        if (!reader.fill()) {
            if (!reader.at_end_of_stream() && errno != 0 &&
                reader.pending().size() < line_reader::max_line) {
                return report_line_error(input_name, 1,
                                         std::string("cannot read: ") + std::strerror(errno));
            }
            form = detect_form(reader.pending(), true);
            if (form == recording_form::undecided) {
                form = recording_form::getevent;  // only comments: nothing to replay
            }
            break;
        }
        form = detect_form(reader.pending(), false);
    }
    if (found != nullptr) {
        *found = form;
    }
    const form_entry& entry = form_entry_of(form);
    return entry.lines != nullptr
               ? replay_lines(reader, input_name, output, context, *entry.lines)
               : replay_document(reader, input_name, output, context, *entry.document);
}

int replay_lines(line_reader& reader, const char* input_name, std::FILE* output,
                 run_context& context, const line_form& form) {
    // The lines are read, told apart and their events read on a thread of
    // its own; the library's calls and the writes stay on this one, in the
    // order of the lines.
    ahead_reader ahead(reader, form);
    std::string out_line;
    std::string error;
    tuning_call call;
    for (;;) {
        const ahead_line* line = nullptr;
        std::string_view text;
        switch (ahead.next(line, text)) {
            case line_reader::status::end: return 0;
            case line_reader::status::too_long:
                return report_line_error(input_name, ahead.status_line(),
                                         "line longer than " +
                                             std::to_string(line_reader::max_line) + " bytes");
            case line_reader::status::read_error:
                return report_line_error(input_name, ahead.status_line(),
                                         std::string("cannot read: ") +
                                             std::strerror(ahead.read_errno()));
            case line_reader::status::line:
            case line_reader::status::more: break;
        }
        // The line as it came in, with its line feed, which follows it.
        std::string_view out(text.data(), text.size() + (line->newline() ? 1 : 0));
        switch (line->role) {
            case line_role::foreign:
                return report_line_error(input_name, ahead.line_number(),
                                         form.foreign_message + quoted(text));
            case line_role::tuning:
                if (!parse_tuning_line(text, call, error)) {
                    return report_line_error(input_name, ahead.line_number(), error);
                }
                run_tuning_call(context, call);
                if (!form.keeps_other_lines) {
                    continue;
                }
                break;
            case line_role::other:
                if (!form.keeps_other_lines) {
                    continue;
                }
                break;
            case line_role::event: {
                if (line->bad()) {
                    return report_line_error(input_name, ahead.line_number(), ahead.error());
                }
                int32_t value = line->value;
                if (!context.device_path.empty() && line->device_length > 0 &&
                    text.substr(line->device_offset, line->device_length) != context.device_path) {
                    // Another device's event: the platform does not hand it to the library.
                    note_other_device_event(context);
                } else {
                    value = replay_event(context, line->sec, line->usec, line->type, line->code,
                                         line->value, ahead.bytes_consumed());
                }
                // A form writes an event whose value stayed as it came in.
                if (value != line->value && output != nullptr) {
                    const event_line event = line->event();
                    if (write_in_place(output, out, form, event, value)) {
                        continue;
                    }
                    form.write_event(text, event, value, out_line);
                    if (line->newline()) {
                        out_line += '\n';
                    }
                    out = out_line;
                }
                break;
            }
        }
        if (!write_out(output, out)) {
            return 1;
        }
    }
}

namespace {

// Each event through the library (those of the chosen device when there
// is a choice), and the document written back.
class replay_sink : public document_sink {
public:
    replay_sink(run_context& context, std::FILE* output, std::string chosen,
                std::vector<recorded_device> devices)
        : context_(context),
          output_(output),
          chosen_(std::move(chosen)),
          devices_(std::move(devices)) {}

    int32_t on_event(const document_event& ev) override {
        ++done_;
        if (!chosen_.empty() && ev.device < devices_.size() &&
            devices_[ev.device].path != chosen_) {
            note_other_device_event(context_);
            return ev.value;
        }
        return replay_event(context_, ev.sec, ev.usec, ev.type, ev.code, ev.value, done_,
                            ev.has_output ? &ev.output : nullptr);
    }
    bool write(std::string_view text) override {
        if (output_ == nullptr ||
            std::fwrite(text.data(), 1, text.size(), output_) == text.size()) {
            return true;
        }
        std::fprintf(stderr, "quillon-replay: cannot write the output: %s\n", std::strerror(errno));
        return false;
    }

private:
    run_context& context_;
    std::FILE* output_;
    std::string chosen_;
    std::vector<recorded_device> devices_;
    unsigned long long done_ = 0;
};

// The devices of a document, named for the device choice.
std::vector<recorded_device> recorded_devices(const std::vector<document_device>& described) {
    std::vector<recorded_device> devices;
    for (size_t i = 0; i < described.size(); ++i) {
        recorded_device d;
        d.number = static_cast<int>(i) + 1;
        d.path = described[i].node.empty() ? "device " + std::to_string(i + 1) : described[i].node;
        for (const recorded_device& earlier : devices) {
            if (earlier.path == d.path) {
                d.path += " #" + std::to_string(d.number);  // the same node twice
                break;
            }
        }
        d.name = described[i].name;
        devices.push_back(d);
    }
    return devices;
}

void count_event(std::vector<recorded_device>& devices, const document_event& ev) {
    if (ev.device < devices.size()) {
        devices[ev.device].events += 1;
        devices[ev.device].touch = devices[ev.device].touch || (ev.type == 3 && ev.code == 0x35);
    }
}

// A record of several devices: only the touch device reaches the library.
// `chosen` is empty when every event does; false after a message when the
// devices leave the choice open.
bool choose_device(const std::vector<recorded_device>& devices, const run_context& context,
                   const char* input_name, std::string& chosen) {
    std::string message;
    switch (pick_device(devices, context.wanted_device, chosen, message)) {
        case device_pick::refused:
            std::fflush(stdout);
            std::fprintf(stderr, "quillon-replay: %s: %s\n", input_name, message.c_str());
            return false;
        case device_pick::all: chosen.clear(); break;
        case device_pick::chosen: break;
    }
    return true;
}

// Moves on to the input's next block: false at its end, or with `status`
// set (and reported) when it cannot be read.
bool read_on(line_reader& reader, const char* input_name, int& status) {
    reader.drop_pending();
    errno = 0;
    if (reader.fill()) {
        return true;
    }
    if (!reader.at_end_of_stream()) {
        status =
            report_line_error(input_name, 1, std::string("cannot read: ") + std::strerror(errno));
    }
    return false;
}

// A form read whole: the rest of the stream into memory, then its events.
int replay_whole_document(line_reader& reader, const char* input_name, std::FILE* output,
                          run_context& context, const document_form& form) {
    std::string text;
    capture_reader gather;
    for (;;) {
        if (!gather.append(reader.pending(), text)) {
            return report_line_error(input_name, gather.error_line, gather.error);
        }
        int status = 0;
        if (!read_on(reader, input_name, status)) {
            if (status != 0) {
                return status;
            }
            break;
        }
    }

    std::vector<document_event> events;
    std::vector<document_device> described;
    long error_line = 1;
    std::string error;
    if (!form.read_events(text, events, described, error_line, error)) {
        return report_line_error(input_name, error_line, error);
    }
    std::vector<recorded_device> devices = recorded_devices(described);
    for (const document_event& ev : events) {
        if (!ev.is_call) {
            count_event(devices, ev);
        }
    }
    std::string chosen;
    if (!choose_device(devices, context, input_name, chosen)) {
        return 2;
    }

    std::vector<value_change> changes;
    unsigned long long done = 0;
    if (context.progress != nullptr) {
        context.progress->set_total(events.size());
    }
    for (const document_event& ev : events) {
        if (ev.is_call && ev.call_kind == tuning_kind::platform_level) {
            set_platform_level(context, text.substr(ev.value_pos, ev.value_length), ev.call_number);
            continue;
        }
        if (ev.is_call) {
            tuning_call call;
            call.kind = ev.call_kind;
            call.number = ev.call_number;
            run_tuning_call(context, call);
            continue;
        }
        if (!chosen.empty() && ev.device < devices.size() && devices[ev.device].path != chosen) {
            note_other_device_event(context);
            ++done;
            continue;
        }
        const int32_t value = replay_event(context, ev.sec, ev.usec, ev.type, ev.code, ev.value,
                                           ++done, ev.has_output ? &ev.output : nullptr);
        if (value != ev.value) {
            changes.push_back({ev.value_pos, ev.value_length, value});
        }
    }
    return write_out(output, changes.empty() ? text : form.write_changes(text, changes)) ? 0 : 1;
}

// A descriptor as a std::istream.
class descriptor_stream : public std::streambuf {
public:
    explicit descriptor_stream(int descriptor) : descriptor_(descriptor) {}
    bool read_failed() const { return errno_ != 0; }
    int read_errno() const { return errno_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        for (;;) {
            const ssize_t got = ::read(descriptor_, chunk_, sizeof chunk_);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                if (got < 0) {
                    errno_ = errno;
                }
                return traits_type::eof();
            }
            setg(chunk_, chunk_, chunk_ + got);
            return traits_type::to_int_type(*gptr());
        }
    }

private:
    int descriptor_;
    char chunk_[16 * 1024];
    int errno_ = 0;
};

// The first reading of a streamed document: its devices and which of them
// report touches; nothing is replayed or written.
class device_scan : public document_sink {
public:
    int32_t on_event(const document_event& ev) override {
        if (counts_.size() <= ev.device) {
            counts_.resize(ev.device + 1);
        }
        counts_[ev.device].events += 1;
        counts_[ev.device].touch = counts_[ev.device].touch || (ev.type == 3 && ev.code == 0x35);
        ++events_;
        return ev.value;
    }
    bool write(std::string_view) override { return true; }
    void on_device(const document_device& device) override { described_.push_back(device); }

    std::vector<recorded_device> devices() const {
        std::vector<recorded_device> all = recorded_devices(described_);
        for (size_t i = 0; i < all.size() && i < counts_.size(); ++i) {
            all[i].events = counts_[i].events;
            all[i].touch = counts_[i].touch;
        }
        return all;
    }
    unsigned long long events() const { return events_; }

private:
    struct tally {
        uint64_t events = 0;
        bool touch = false;
    };
    std::vector<document_device> described_;
    std::vector<tally> counts_;
    unsigned long long events_ = 0;
};

// The most of a streamed document copied for its two readings.
constexpr unsigned long long streamed_copy_max_bytes = 1ull << 31;

// A streamed form: the rest of the stream is copied into a temporary file
// (memory does not grow with it), read once for its devices, and read again
// to replay each event as it is read.
int replay_streamed_document(line_reader& reader, const char* input_name, std::FILE* output,
                             run_context& context, const document_form& form) {
    std::string error;
    std::FILE* copy = open_temporary_file(error);
    if (copy == nullptr) {
        return report_line_error(input_name, 1, error);
    }
    struct closer {
        std::FILE* file;
        ~closer() { std::fclose(file); }
    } closing{copy};
    unsigned long long copied = 0;
    // From a pipe or a device, the copy stops at the copy limit too.
    struct stat input_info;
    const bool regular =
        fstat(reader.descriptor(), &input_info) == 0 && S_ISREG(input_info.st_mode);
    const unsigned long long copy_limit =
        !regular && context.copy_limit > 0 && context.copy_limit < streamed_copy_max_bytes
            ? context.copy_limit
            : 0;
    for (;;) {
        const std::string_view pending = reader.pending();
        copied += pending.size();
        if (copy_limit > 0 && copied > copy_limit) {
            return report_line_error(
                input_name, reader.line_number() + 1,
                "longer than " + std::to_string(copy_limit) +
                    " bytes, the most copied of a YAML recording that is not a regular file "
                    "(--copy-limit)");
        }
        if (copied > streamed_copy_max_bytes) {
            return report_line_error(input_name, reader.line_number() + 1,
                                     "longer than " + std::to_string(streamed_copy_max_bytes) +
                                         " bytes, the most a YAML recording may hold");
        }
        if (std::fwrite(pending.data(), 1, pending.size(), copy) != pending.size()) {
            return report_line_error(input_name, 1,
                                     std::string("cannot copy the input: ") + std::strerror(errno));
        }
        int status = 0;
        if (!read_on(reader, input_name, status)) {
            if (status != 0) {
                return status;
            }
            break;
        }
    }
    if (std::fflush(copy) != 0) {
        return report_line_error(input_name, 1,
                                 std::string("cannot copy the input: ") + std::strerror(errno));
    }
    const int descriptor = fileno(copy);
    long error_line = 1;

    // The devices first: a bad document stops here, before any event runs.
    device_scan scan;
    {
        if (lseek(descriptor, 0, SEEK_SET) < 0) {
            return report_line_error(input_name, 1,
                                     std::string("cannot read: ") + std::strerror(errno));
        }
        descriptor_stream buffer(descriptor);
        std::istream stream(&buffer);
        const document_status status = form.replay(stream, scan, error_line, error);
        if (buffer.read_failed()) {
            return report_line_error(input_name, error_line,
                                     std::string("cannot read: ") +
                                         std::strerror(buffer.read_errno()));
        }
        if (status != document_status::ok) {
            return report_line_error(input_name, error_line, error);
        }
    }
    std::string chosen;
    if (!choose_device(scan.devices(), context, input_name, chosen)) {
        return 2;
    }

    if (lseek(descriptor, 0, SEEK_SET) < 0) {
        return report_line_error(input_name, 1,
                                 std::string("cannot read: ") + std::strerror(errno));
    }
    descriptor_stream buffer(descriptor);
    std::istream stream(&buffer);
    if (context.progress != nullptr) {
        context.progress->set_total(scan.events());
    }
    replay_sink sink(context, output, chosen, scan.devices());
    const document_status status = form.replay(stream, sink, error_line, error);
    if (buffer.read_failed()) {
        return report_line_error(input_name, error_line,
                                 std::string("cannot read: ") + std::strerror(buffer.read_errno()));
    }
    switch (status) {
        case document_status::ok: return 0;
        case document_status::write_failed: return 1;
        case document_status::bad_input: break;
    }
    return report_line_error(input_name, error_line, error);
}

}  // namespace

int replay_document(line_reader& reader, const char* input_name, std::FILE* output,
                    run_context& context, const document_form& form) {
    if (form.unavailable != nullptr) {
        return report_line_error(input_name, reader.line_number() + 1, form.unavailable);
    }
    return form.replay != nullptr
               ? replay_streamed_document(reader, input_name, output, context, form)
               : replay_whole_document(reader, input_name, output, context, form);
}

}  // namespace replay
