// An `adb logcat` capture of a device running the library with its traces
// on: logcat's brief ("D/Quillon( 1234): text"), time ("12-23 18:00:00.123
// D/Quillon( 1234): text") and threadtime ("12-23 18:00:00.123  1234  1234
// D Quillon : text") forms, and the tool's own --log lines ("D/Quillon:
// text"). Lines of other tags and logcat's "--------- beginning of" lines
// are skipped.
//
// The library's messages tell the raw events that reached it: the first
// "before" trace of a coordinate event (the prediction's, else the
// filter's) holds it as it came in, its output trace as the library left
// it; " Down", the ":type:..." message before " Up" or " multi-touch
// disable filter", and the gate's messages stand for the events that
// carry no coordinate. The start-up messages give the device record, the
// platform and the prediction level it chose; "setQuillon LOG Enable" and
// "setZephyrLevel" messages after it are the host's calls. Events that
// leave no trace (synchronisation events, other axes) change nothing in
// the library and are not rebuilt.
//
// What cannot be rebuilt without guessing is refused with its line: a
// capture that begins after the start-up (or mid-stroke), traces switched
// off while events went on, an event whose traces are cut (dropped lines),
// logcat's own note that it dropped lines of the library's process
// ("chatty ... expire N lines"), messages of two processes, and
// setQuillonPara calls, whose arguments the messages do not show.
//
// As a recording form the capture is read whole: its events are replayed,
// and it comes out as it came in, with each output trace showing the value
// the replay left.
#ifndef QUILLON_REPLAY_FORMS_LOGCAT_H
#define QUILLON_REPLAY_FORMS_LOGCAT_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/document_form.h"
#include "forms/params_file.h"
#include "forms/tuning_line.h"

namespace replay {

// A first line in one of logcat's forms, of any tag, or a "--------- "
// line of logcat's.
bool logcat_opens(std::string_view line);

// One line of a capture: its priority letter, tag and message text.
struct logcat_line {
    char priority = 0;
    std::string_view pid;      // empty in the tool's own form and the tag form
    std::string_view tag;      // empty in the thread form, which shows none
    std::string_view text;     // empty in the long form's header
    bool tagless = false;      // the thread form
    bool long_header = false;  // the long form's header: the text is on the next line
};

enum class logcat_kind { message, skipped, unreadable };

// What a line of a capture is; `line` without its line feed.
logcat_kind read_logcat_line(std::string_view line, logcat_line& out);

// How the start-up found the device.
enum class capture_device { record, absent, ioctl_error, disabled };

struct capture_startup {
    capture_device device = capture_device::record;
    int32_t record[record_fields] = {};
    std::string platform;  // from "plat:", empty when the start-up wrote none
    int32_t platform_level = 0;
};

// A step of the replay: an event, or a host call (document_event's
// is_call), with the value the device left when its output trace shows it.
struct capture_step {
    long line = 0;
    bool rebuilt = false;  // stands for an event the capture does not show
    document_event event;
};

// A message of the library in the capture.
struct capture_message {
    long line;
    char priority;
    std::string text;
};

struct capture {
    capture_startup startup;
    std::vector<capture_step> steps;
    std::vector<capture_message> messages;
    long lines = 0;
};

// A capture's text gathered piece by piece as it is read, refused as soon
// as a piece shows it cannot be a capture, so that neither an endless
// stream (/dev/zero, a pipe that never ends) nor binary data grows memory
// without bound: a NUL byte or another control character than tab,
// carriage return, line feed and escape (logcat's colours), a line longer
// than `max_line` bytes, or more than `max_bytes` in all.
class capture_reader {
public:
    static constexpr unsigned long long default_max_bytes = 1ull << 30;  // 1 GiB
    static constexpr size_t max_line = 64 * 1024;  // bytes, without the line feed

    explicit capture_reader(unsigned long long max_bytes = default_max_bytes)
        : max_bytes_(max_bytes) {}

    // The next piece of the stream appended to `text`; false with
    // `error_line` (from 1) and `error` when the capture is refused, in
    // which case nothing of the piece is kept.
    bool append(std::string_view piece, std::string& text);

    // How many bytes of the next piece of the stream pass, all of them
    // unless the capture is refused at the byte after them (`error_line`
    // and `error` then say why); for a reader that takes the capture line
    // by line and keeps none of it.
    size_t accept(std::string_view piece);

    long error_line = 0;
    std::string error;

private:
    unsigned long long max_bytes_;
    unsigned long long total_ = 0;
    size_t line_length_ = 0;  // of the unfinished last line
    long line_ = 1;           // its number
};

// The library's messages and the steps rebuilt from them, handed on as
// the capture's lines come in. A step is handed on once its time is known
// (an event whose time the log does not show takes the next known one,
// else the last) and the start-up is over, so that the start-up is whole
// before the first step: the steps held back meanwhile are those since the
// last event with a time stamp.
class capture_parser {
public:
    class sink {
    public:
        virtual ~sink() = default;
        virtual void message(const capture_message& m) = 0;
        virtual void step(const capture_step& s) = 0;
    };

    // `times_unused_when_passive`: after a failed start-up, when the
    // library turns every event away without looking at it, steps are
    // handed on at once, their times as far as they are known then.
    explicit capture_parser(sink& out, bool times_unused_when_passive = false);
    ~capture_parser();
    capture_parser(const capture_parser&) = delete;
    capture_parser& operator=(const capture_parser&) = delete;

    // The next line, without its line feed; `offset`: where it begins in
    // the whole text (for the steps' value positions). False with
    // `error_line` (from 1) and `error` when it cannot be read or rebuilt.
    bool line(std::string_view line, size_t offset);
    // The end of the capture: the steps still held back handed on.
    bool finish();

    const capture_startup& startup() const;
    long lines() const { return number_; }

    long error_line = 0;
    std::string error;

private:
    struct state;
    std::unique_ptr<state> state_;
    long number_ = 0;
};

// False with the line (from 1) and what cannot be read or rebuilt.
bool read_capture(const std::string& text, capture& out, long& error_line, std::string& error);

extern const document_form logcat_form;

}  // namespace replay

#endif
