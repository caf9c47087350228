/*
 * Drives a recording through the library and writes it back. replay_stream tells the form from the
 * first bytes and passes the same reader, with what it has already buffered, to replay_lines or
 * replay_document. The line loop writes as it goes, so the lines before a bad one are already out;
 * the document path reads everything, picks a device, replays, and writes once at the end. Both
 * send events through replay_event with the caller's run_context and merely note those of other
 * devices. Neither calls begin_run or end_run, which is left to the caller.
 */
#include "replay.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "devices.h"
#include "line_reader.h"
#include "numbers.h"
#include "tuning_line.h"

namespace replay {
namespace {

// "quillon-replay: NAME:LINE: message" on standard error; returns 1.
int report_line_error(const char* input_name, long line, const std::string& message) {
    // What was written before this line comes first on a shared terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "quillon-replay: %s:%ld: %s\n", input_name, line, message.c_str());
    return 1;
}

// The next line of the recording; false at its end (status 0) or after a
// line that cannot be read was reported (status 1).
bool next_line(line_reader& reader, const char* input_name, std::string_view& line,
               bool& newline, int& status) {
    switch (reader.next(line, newline)) {
        case line_reader::status::end:
            status = 0;
            return false;
        case line_reader::status::too_long:
            status = report_line_error(input_name, reader.line_number(),
                                       "line longer than " +
                                           std::to_string(line_reader::max_line) + " bytes");
            return false;
        case line_reader::status::read_error:
            // The failing line is reported as the one after line_number().
            status = report_line_error(input_name, reader.line_number() + 1,
                                       std::string("cannot read: ") + std::strerror(errno));
            return false;
        case line_reader::status::line:
            break;
    }
    return true;
}

// Writes `text` to `output` (when not null); false with a message when it cannot.
bool write_out(std::FILE* output, const std::string& text) {
    // A null output counts as success, so callers need no test of their own.
    if (output == nullptr ||
        std::fwrite(text.data(), 1, text.size(), output) == text.size()) {
        return true;
    }
    std::fprintf(stderr, "quillon-replay: cannot write the output: %s\n", std::strerror(errno));
    return false;
}

}  // namespace

int replay_stream(int input, const char* input_name, std::FILE* output, run_context& context,
                  recording_form* found) {
    line_reader reader(input);
    // A UTF-8 byte-order mark is no part of the first line: it comes out
    // first, and the form is told and read from what follows it.
    static const char bom[] = "\xEF\xBB\xBF";
    // A pipe may hand over one byte at a time, so the reader is filled until three bytes are
    // there, the stream ends or a read fails.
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
        // Cleared so that the test below sees an error of this fill alone. A false fill is
        // reported only when the stream has not ended, errno is set and fewer than max_line bytes
        // are waiting. Otherwise the form is told one last time from what is there, with true to
        // say that no more will come.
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
    // An entry needs one of the two forms: with `lines` null, `document` is dereferenced.
    const form_entry& entry = form_entry_of(form);
    return entry.lines != nullptr
               ? replay_lines(reader, input_name, output, context, *entry.lines)
               : replay_document(reader, input_name, output, context, *entry.document);
}

int replay_lines(line_reader& reader, const char* input_name, std::FILE* output,
                 run_context& context, const line_form& form) {
    std::string out_line;
    std::string error;
    tuning_call call;
    event_line event;
    for (;;) {
        std::string_view line;
        bool newline = false;
        int status = 0;
        if (!next_line(reader, input_name, line, newline, status)) {
            return status;
        }
        // In this switch a break leads to the write below, and a continue to the next line with
        // nothing written. A tuning line therefore still makes its call when the form does not
        // keep other lines.
        switch (form.classify(line)) {
            case line_role::foreign:
                return report_line_error(input_name, reader.line_number(),
                                         form.foreign_message + quoted(line));
            case line_role::tuning:
                if (!parse_tuning_line(line, call, error)) {
                    return report_line_error(input_name, reader.line_number(), error);
                }
                run_tuning_call(context, call);
                if (!form.keeps_other_lines) {
                    continue;
                }
                out_line.assign(line.data(), line.size());
                break;
            case line_role::other:
                if (!form.keeps_other_lines) {
                    continue;
                }
                out_line.assign(line.data(), line.size());
                break;
            case line_role::event: {
                if (!form.read_event(line, event, error)) {
                    return report_line_error(input_name, reader.line_number(), error);
                }
                // With no device path set, or no device given on the line, the event goes to the
                // library.
                if (!context.device_path.empty() && event.device_length > 0 &&
                    line.substr(event.device_offset, event.device_length) != context.device_path) {
                    // Another device's event: the platform does not hand it to the library.
                    note_other_device_event(context);
                    // The event's own value is passed as the new one, so the value stays as
                    // recorded.
                    form.write_event(line, event, event.value, out_line);
                    break;
                }
                const int32_t value =
                    replay_event(context, event.sec, event.usec, event.type, event.code,
                                 event.value, reader.bytes_consumed());
                form.write_event(line, event, value, out_line);
                break;
            }
        }
        // A last line that came without a newline goes out without one.
        if (newline) {
            out_line += '\n';
        }
        if (!write_out(output, out_line)) {
            return 1;
        }
    }
}

int replay_document(line_reader& reader, const char* input_name, std::FILE* output,
                    run_context& context, const document_form& form) {
    if (form.unavailable != nullptr) {
        return report_line_error(input_name, reader.line_number() + 1, form.unavailable);
    }
    std::string text;
    for (;;) {
        // Copied before it is dropped, since the view points into the reader, and dropped before
        // the next fill, or the same bytes would be appended twice.
        const std::string_view pending = reader.pending();
        text.append(pending.data(), pending.size());
        reader.drop_pending();
        errno = 0;
        if (!reader.fill()) {
            if (!reader.at_end_of_stream()) {
                return report_line_error(input_name, 1,
                                         std::string("cannot read: ") + std::strerror(errno));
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
    // A record of several devices: only the touch device reaches the library.
    std::vector<recorded_device> devices;
    // The replay below filters by comparing paths, so a repeated node gets a suffix. A node
    // "event3" listed first and third gives "event3" and "event3 #3"; a first device without a
    // node becomes "device 1".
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
    // Gathers what pick_device is given: the number of events, and `touch` once a device has an
    // event of type 3 with code 0x35. Calls are not counted, nor is an index past the list.
    for (const document_event& ev : events) {
        if (!ev.is_call && ev.device < devices.size()) {
            devices[ev.device].events += 1;
            devices[ev.device].touch =
                devices[ev.device].touch || (ev.type == 3 && ev.code == 0x35);
        }
    }
    std::string chosen;
    std::string message;
    // An empty `chosen` switches off the device filter in the loop below.
    switch (pick_device(devices, context.wanted_device, chosen, message)) {
        case device_pick::refused:
            std::fflush(stdout);
            std::fprintf(stderr, "quillon-replay: %s: %s\n", input_name, message.c_str());
            return 2;
        case device_pick::all:
            chosen.clear();
            break;
        case device_pick::chosen:
            break;
    }

    std::vector<value_change> changes;
    unsigned long long done = 0;
    // Progress is counted in events here, where the line loop counts bytes consumed.
    if (context.progress != nullptr) {
        context.progress->set_total(events.size());
    }
    for (const document_event& ev : events) {
        if (ev.is_call) {
            tuning_call call;
            call.kind = ev.call_kind;
            call.number = ev.call_number;
            run_tuning_call(context, call);
            continue;
        }
        // An event whose device index is past the list is replayed, not filtered out.
        if (!chosen.empty() && ev.device < devices.size() && devices[ev.device].path != chosen) {
            note_other_device_event(context);
            ++done;
            continue;
        }
        const int32_t value = replay_event(context, ev.sec, ev.usec, ev.type, ev.code, ev.value,
                                           ++done, ev.has_output ? &ev.output : nullptr);
        // The positions refer to `text` as it was read, so it stays untouched until the events are
        // through and write_changes gets the changes together. Without changes the text goes out
        // as it came.
        if (value != ev.value) {
            changes.push_back({ev.value_pos, ev.value_length, value});
        }
    }
    return write_out(output, changes.empty() ? text : form.write_changes(text, changes)) ? 0 : 1;
}

}  // namespace replay
