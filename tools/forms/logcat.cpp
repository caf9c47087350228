/*
 * Turns the text of a logcat capture back into the input events and calls the library handled, and
 * writes changed values into its output traces. capture_parser::line splits a line into tag,
 * process id, priority and text, and passes the library's messages to the rebuilder. The rebuilder
 * follows the start-up and the traces in order, and holds steps until the start-up is over and
 * their time is known before they go to the sink. Lines must come in capture order with finish()
 * last, since a step may wait for a later line. read_capture gathers the result, and read_events
 * adds frame ends.
 */
#include "forms/logcat.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstdio>
#include <deque>

#include "forms/numbers.h"
#include "log/messages.h"
#include "tuning/device_record.h"
#include "tuning/tuning_rules.h"

namespace replay {
namespace {

const char library_tag[] = "Quillon";
const char beginning_banner[] = "--------- ";
// Each event after a failed start-up.
const char gate_message[] = MSG_TURNED_AWAY_HEAD;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_priority(char c) {
    return c == 'V' || c == 'D' || c == 'I' || c == 'W' || c == 'E' || c == 'F' || c == 'A';
}

void skip_blanks(std::string_view& s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
}

// Literal `word` at the front of `s`, taken off.
bool take(std::string_view& s, std::string_view word) {
    if (s.substr(0, word.size()) != word) {
        return false;
    }
    s.remove_prefix(word.size());
    return true;
}

// A token of digits and the characters in `also` (a date or a clock time).
bool take_stamp_token(std::string_view& s, std::string_view also) {
    size_t n = 0;
    while (n < s.size() && (is_digit(s[n]) || also.find(s[n]) != std::string_view::npos)) {
        ++n;
    }
    if (n == 0 || !is_digit(s[0])) {
        return false;
    }
    s.remove_prefix(n);
    return true;
}

bool take_number_token(std::string_view& s) {
    size_t n = 0;
    while (n < s.size() && is_digit(s[n])) {
        ++n;
    }
    s.remove_prefix(n);
    return n > 0;
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// logcat's time stamp at the front of `s`, taken off with the blanks after
// it: "[YYYY-]MM-DD HH:MM:SS[.FRACTION][ +ZONE]" (the year and zone
// modifiers; milli-, micro- or nanoseconds), or "SECONDS.FRACTION" (epoch,
// monotonic).
bool take_time_stamp(std::string_view& s) {
    std::string_view t = s;
    skip_blanks(t);
    const std::string_view first = t;
    if (!take_stamp_token(t, "-.:")) {
        return false;
    }
    const std::string_view token = first.substr(0, first.size() - t.size());
    if (token.find('-') != std::string_view::npos) {
        // A date: a clock time follows.
        if (!take(t, " ") || !take_stamp_token(t, ":.")) {
            return false;
        }
        // The zone is six characters, as in " +0100", and must have something after it. When it
        // does not match, it stays in `t`, to be read as what follows the stamp.
        if (t.size() > 6 && t[0] == ' ' && (t[1] == '+' || t[1] == '-') &&
            all_digits(t.substr(2, 4))) {
            t.remove_prefix(6);
        }
    } else if (token.find('.') == std::string_view::npos ||
               token.find(':') != std::string_view::npos) {
        // A stamp without a '-' has to be seconds with a fraction: "1520.123" passes, while
        // "10:20:30" and a bare "1520" are refused.
        return false;
    }
    if (t.empty() || t.front() != ' ') {
        return false;
    }
    skip_blanks(t);
    s = t;
    return true;
}

// The ids logcat prints in parentheses and in the long form's header:
// "[UID:] PID" (`numbers` 1) or "[UID:] PID: TID" (`numbers` 2), with
// blanks anywhere; the uid may be a name ("system", "u0_a12").
bool read_ids(std::string_view s, int numbers, std::string_view& pid) {
    std::string_view parts[4];
    int count = 0;
    for (;;) {
        const size_t colon = s.find(':');
        // Four parts is one more than the longest valid form has, so the array cannot overflow,
        // and a fourth part is still turned down by the count check below.
        if (count == 4) {
            return false;
        }
        parts[count++] = trimmed(s.substr(0, colon));
        if (colon == std::string_view::npos) {
            break;
        }
        s.remove_prefix(colon + 1);
    }
    int first = 0;
    // One part more than asked for means a uid in front. "1000: 123: 456" with `numbers` 2 has
    // three parts, so `first` becomes 1 and the pid is "123"; "123: 456" has two, and the pid is
    // "123" again. The uid may be any text but not empty, while the others must be digits.
    if (count == numbers + 1) {
        if (parts[0].empty()) {
            return false;
        }
        first = 1;
    } else if (count != numbers) {
        return false;
    }
    for (int i = first; i < count; ++i) {
        if (!all_digits(parts[i])) {
            return false;
        }
    }
    pid = parts[first];
    return true;
}

// "TAG: text" or "TAG(  PID): text" (brief and time forms, after "P/");
// the tag may be padded with blanks, the parentheses may hold a uid too.
bool read_tag_and_text(std::string_view s, logcat_line& out) {
    size_t end = 0;
    while (end < s.size() && s[end] != '(' && s[end] != ':') {
        ++end;
    }
    if (end == s.size()) {
        return false;
    }
    std::string_view tag = s.substr(0, end);
    while (!tag.empty() && tag.back() == ' ') {
        tag.remove_suffix(1);
    }
    s.remove_prefix(end);
    if (s.front() == '(') {
        const size_t close = s.find(')');
        if (close == std::string_view::npos || !read_ids(s.substr(1, close - 1), 1, out.pid)) {
            return false;
        }
        s.remove_prefix(close + 1);
    }
    if (s.empty() || s.front() != ':') {
        return false;
    }
    s.remove_prefix(1);
    // One blank at most belongs to the layout. Further blanks are the message's own, and some
    // messages begin with one: "Quillon(  123):  Up" gives the text " Up", which event_trace needs
    // with its blank.
    if (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    } else if (!s.empty()) {
        return false;
    }
    out.tag = tag;
    out.text = s;
    return !tag.empty();
}

// "[UID] PID TID P TAG: text", the threadtime form after its time stamp.
bool read_threadtime_rest(std::string_view s, logcat_line& out) {
    std::string_view ids[3];
    int count = 0;
    for (;;) {
        skip_blanks(s);
        // A priority letter standing alone ends the ids, so their number need not be known
        // beforehand. In "u0_a12  123  456 D Quillon: text" three ids come before the D.
        if (s.size() >= 2 && is_priority(s[0]) && s[1] == ' ') {
            break;
        }
        const size_t blank = s.find(' ');
        if (count == 3 || blank == std::string_view::npos || blank == 0) {
            return false;
        }
        ids[count++] = s.substr(0, blank);
        s.remove_prefix(blank);
    }
    // The pid and tid are the last two ids, with or without a uid before them; only these two must
    // be digits, since a uid may be a name.
    if (count < 2 || !all_digits(ids[count - 2]) || !all_digits(ids[count - 1])) {
        return false;
    }
    out.pid = ids[count - 2];
    out.priority = s[0];
    s.remove_prefix(2);
    skip_blanks(s);
    // The tag runs to the first ": " (or a ':' ending the line).
    size_t colon = s.find(':');
    // A ':' inside the tag is passed over when no blank follows it: "a:b: text" has the tag "a:b"
    // and the text "text".
    while (colon != std::string_view::npos && colon + 1 < s.size() && s[colon + 1] != ' ') {
        colon = s.find(':', colon + 1);
    }
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view tag = s.substr(0, colon);
    while (!tag.empty() && tag.back() == ' ') {
        tag.remove_suffix(1);
    }
    out.tag = tag;
    // For a line that ends in its ':', colon + 2 lies one past the size, where substr would throw;
    // the text is then empty.
    out.text = colon + 2 <= s.size() ? s.substr(colon + 2) : std::string_view();
    return !tag.empty();
}

bool read_brief(std::string_view s, logcat_line& out) {
    if (s.size() < 3 || !is_priority(s[0]) || s[1] != '/') {
        return false;
    }
    out.priority = s[0];
    return read_tag_and_text(s.substr(2), out);
}

const char colour_end[] = "\x1b[0m";

// "P(IDS) text  (TAG)" (process form) or "P(IDS) text" (thread form, which
// shows no tag).
bool read_process_or_thread(std::string_view s, logcat_line& out) {
    if (s.size() < 4 || !is_priority(s[0]) || s[1] != '(') {
        return false;
    }
    const size_t close = s.find(')');
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ' ') {
        return false;
    }
    const std::string_view ids = s.substr(2, close - 2);
    std::string_view rest = s.substr(close + 2);
    out.priority = s[0];
    const size_t open = rest.rfind("  (");
    if (!rest.empty() && rest.back() == ')' && open != std::string_view::npos &&
        read_ids(ids, 1, out.pid)) {
        // The 4 is the three characters of "  (" and the closing ')'. For "Up  (Quillon)", 13 long
        // with `open` at 2, the tag starts at 5 and has 13 - 2 - 4 = 7 characters.
        const std::string_view tag = rest.substr(open + 3, rest.size() - open - 4);
        if (!tag.empty() && tag.find(' ') == std::string_view::npos) {
            std::string_view text = rest.substr(0, open);
            // With colours, the colour ends before the tag.
            if (text.size() >= sizeof colour_end - 1 &&
                text.substr(text.size() - (sizeof colour_end - 1)) == colour_end) {
                text.remove_suffix(sizeof colour_end - 1);
            }
            out.tag = tag;
            out.text = text;
            return true;
        }
    }
    // Reached also when the end in parentheses is no tag, being empty or holding a blank: the line
    // is then taken as the thread form, which needs both a pid and a tid.
    if (!read_ids(ids, 2, out.pid)) {
        return false;
    }
    out.tagless = true;
    out.tag = std::string_view();
    out.text = rest;
    return true;
}

// "[ STAMP IDS P/TAG ]", the header of a message in the long form; the
// message's text is on the lines after it.
bool read_long_header(std::string_view s, logcat_line& out) {
    if (s.size() < 4 || s.substr(0, 2) != "[ " || s.back() != ']') {
        return false;
    }
    std::string_view inner = trimmed(s.substr(2, s.size() - 3));
    if (!take_time_stamp(inner)) {
        return false;
    }
    const size_t blank = inner.rfind(' ');
    if (blank == std::string_view::npos) {
        return false;
    }
    const std::string_view who = inner.substr(blank + 1);
    if (who.size() < 3 || !is_priority(who[0]) || who[1] != '/' ||
        !read_ids(inner.substr(0, blank), 2, out.pid)) {
        return false;
    }
    out.priority = who[0];
    out.tag = who.substr(2);
    out.text = std::string_view();
    out.long_header = true;
    return true;
}

// The platform log library's own lines on a Linux host's standard error:
// "TAG P MM-DD HH:MM:SS PID TID text".
bool read_host_log(std::string_view s, logcat_line& out) {
    const size_t blank = s.find(' ');
    if (blank == std::string_view::npos || blank == 0 || s.size() < blank + 3 ||
        !is_priority(s[blank + 1]) || s[blank + 2] != ' ') {
        return false;
    }
    const std::string_view tag = s.substr(0, blank);
    if (tag.find('/') != std::string_view::npos) {
        return false;
    }
    const char priority = s[blank + 1];
    std::string_view t = s.substr(blank + 3);
    if (!take_stamp_token(t, "-") || !take(t, " ") || !take_stamp_token(t, ":")) {
        return false;
    }
    skip_blanks(t);
    const std::string_view pid = t;
    if (!take_number_token(t)) {
        return false;
    }
    out.pid = pid.substr(0, pid.size() - t.size());
    skip_blanks(t);
    // A single blank is taken before the text, so that a message beginning with a blank keeps it.
    if (!take_number_token(t) || !take(t, " ")) {
        return false;
    }
    out.priority = priority;
    out.tag = tag;
    out.text = t;
    return true;
}

// A decimal integer (with an optional '-') at the front of `s`, taken off.
bool take_int(std::string_view& s, int32_t& value) {
    size_t n = !s.empty() && s[0] == '-' ? 1 : 0;
    while (n < s.size() && is_digit(s[n])) {
        ++n;
    }
    if (parse_int32(s.substr(0, n), value) != number_status::ok) {
        return false;
    }
    s.remove_prefix(n);
    return true;
}

// "type:%d, code:%d, value:%d, time:%ld.%ld" to the end of `s`; `value_at`
// receives where the value's digits begin in `s`.
bool take_event_fields(std::string_view s, document_event& ev, size_t& value_at,
                       size_t& value_length) {
    // The steps below shorten `s` within the same characters, so the distance from `begin` is an
    // offset into the text passed in. In "type:3, code:53, value:120, time:5.20" the value is at
    // 23 and is 3 long.
    const char* const begin = s.data();
    int32_t type = 0;
    int32_t code = 0;
    // Type and code are checked against 0 to 0xffff before they are narrowed to 16 bits; otherwise
    // 65539 would turn into type 3.
    if (!take(s, "type:") || !take_int(s, type) || !take(s, ", code:") || !take_int(s, code) ||
        !take(s, ", value:") || type < 0 || type > 0xffff || code < 0 || code > 0xffff) {
        return false;
    }
    value_at = static_cast<size_t>(s.data() - begin);
    const size_t before = s.size();
    if (!take_int(s, ev.value)) {
        return false;
    }
    value_length = before - s.size();
    // The microseconds are printed without leading zeros, so they are read as a whole number:
    // "5.20" is 5 s and 20 us, not 5.2 s. Anything left after them makes the trace unreadable.
    if (!take(s, ", time:") || !take_int(s, ev.sec) || !take(s, ".") || !take_int(s, ev.usec) ||
        !s.empty()) {
        return false;
    }
    ev.type = static_cast<uint16_t>(type);
    ev.code = static_cast<uint16_t>(code);
    return true;
}

// A per-axis event trace "-X:<stage>:type:..." of `stage` (" output",
// "before", "predic before").
bool axis_trace(std::string_view text, std::string_view stage, char& axis,
                std::string_view& fields) {
    if (text.size() < 3 || text[0] != '-' || (text[1] != 'X' && text[1] != 'Y') || text[2] != ':') {
        return false;
    }
    std::string_view rest = text.substr(3);
    if (!take(rest, stage) || !take(rest, ":")) {
        return false;
    }
    axis = text[1];
    fields = rest;
    return true;
}

// Reads the library's messages in order and rebuilds the steps.
class rebuilder {
public:
    rebuilder(capture_parser::sink& out, bool times_unused_when_passive)
        : out_(out), times_unused_when_passive_(times_unused_when_passive) {}

    // The line the next message is read from: where it begins in memory
    // and in the whole text.
    void at_line(const char* begin, size_t offset) {
        line_begin_ = begin;
        line_offset_ = offset;
    }
    bool message(long line, char priority, std::string_view msg);
    bool finish(long& error_line);

    capture_startup startup;
    std::string error;
    long error_line = 0;

private:
    bool fail(long line, const std::string& what) {
        error_line = line;
        error = what;
        return false;
    }
    // Valid only for a part of the line last given to at_line(), because it subtracts pointers
    // into the same characters.
    size_t offset_of(std::string_view part) const {
        return line_offset_ + static_cast<size_t>(part.data() - line_begin_);
    }
    // `rebuilt`: stands for an event the capture does not show; `timed`:
    // the capture shows its time stamp.
    void add_event(long line, const document_event& ev, bool rebuilt, bool timed) {
        capture_step step;
        step.line = line;
        step.rebuilt = rebuilt;
        step.event = ev;
        hold(step, timed);
    }
    // An event the log gives no value text for. The time of 0 is filled in by hold() or release(),
    // and the value length of 0 tells that there is nothing in the capture to replace.
    document_event key_event(uint16_t type, uint16_t code, int32_t value) const {
        document_event ev;
        ev.sec = 0;
        ev.usec = 0;
        ev.type = type;
        ev.code = code;
        ev.value = value;
        ev.value_pos = 0;
        ev.value_length = 0;
        return ev;
    }
    void add_call(long line, tuning_kind kind, int32_t number) {
        capture_step step;
        step.line = line;
        step.event = key_event(0, 0, 0);
        step.event.is_call = true;
        step.event.call_kind = kind;
        step.event.call_number = number;
        hold(step, false);
    }
    // A step held until its time is known and the start-up is over.
    void hold(const capture_step& step, bool timed);
    // The held steps that may go, handed on; `all` at the end.
    void release(bool all);
    bool take_message(long line, std::string_view msg);
    bool startup_message(long line, std::string_view msg, bool& taken);
    bool event_trace(long line, std::string_view msg);

    capture_parser::sink& out_;
    const bool times_unused_when_passive_;
    const char* line_begin_ = nullptr;
    size_t line_offset_ = 0;

    struct held_step {
        capture_step step;
        bool timed;
    };
    // In the order of the messages. The steps without a time are all at the back, because hold()
    // gives them one as soon as a timed step follows.
    std::deque<held_step> held_;
    // The time of the last event with a time stamp.
    int32_t last_sec_ = 0;
    int32_t last_usec_ = 0;

    bool traces_ = false;  // the low byte of the last "setQuillon LOG Enable" is not 0
    long traces_off_line_ = 0;
    // Moves forward only: a first start-up message leads to `startup`, then the success line to
    // `running` or a failure to `passive`. A start-up message after that is an error.
    enum class phase { before_startup, startup, running, passive } phase_ = phase::before_startup;
    bool platform_seen_ = false;
    unsigned startup_seen_ = 0;  // bits: rows 0-2, thresholds 0-2, density

    // An open coordinate event: its first trace was read, its output not yet.
    bool open_ = false;
    bool open_filtered_ = false;  // the filter's "before" was read
    char open_axis_ = 0;
    long open_line_ = 0;
    document_event open_event_ = {};

    // A ":type:..." message waiting for " Up" or " multi-touch disable filter".
    bool reset_pending_ = false;
    long reset_line_ = 0;
    document_event reset_event_ = {};
};

// Queues a step, and gives its time to the untimed ones waiting just before it. A touch down
// without a stamp followed by an output trace at 5.20 is thus placed at 5.20. The loop may stop at
// the first timed step, as the ones before it have been filled in already.
void rebuilder::hold(const capture_step& step, bool timed) {
    if (timed) {
        // The steps before it without a time stamp take its time.
        for (auto it = held_.rbegin(); it != held_.rend() && !it->timed; ++it) {
            it->step.event.sec = step.event.sec;
            it->step.event.usec = step.event.usec;
            it->timed = true;
        }
        last_sec_ = step.event.sec;
        last_usec_ = step.event.usec;
    }
    held_.push_back({step, timed});
    release(false);
}

// Hands steps to the sink once nothing can change them. During the start-up none go, so that the
// sink sees no step before the device's state is known. After a failed start-up they go at once
// when times do not matter; when they do, they wait for finish().
void rebuilder::release(bool all) {
    const bool passive = phase_ == phase::passive && times_unused_when_passive_;
    if (!all && !passive && phase_ != phase::running) {
        return;
    }
    while (!held_.empty() && (held_.front().timed || all || passive)) {
        held_step& h = held_.front();
        // No later stamp is coming, or none is wanted, so the step takes the last one seen; that
        // is 0.0 when the capture has had none.
        if (!h.timed) {
            h.step.event.sec = last_sec_;
            h.step.event.usec = last_usec_;
        }
        out_.step(h.step);
        held_.pop_front();
    }
}

constexpr unsigned startup_complete = 0x7f;

// Two results: the return value is false on an error, and `taken` tells whether the message
// belonged to the start-up at all. A message with none of the known heads is left to take_message,
// which goes on to the traces.
bool rebuilder::startup_message(long line, std::string_view msg, bool& taken) {
    taken = true;
    std::string_view s = msg;
    int32_t a = 0;
    int32_t b = 0;
    const bool begins = phase_ == phase::before_startup;
    const auto begins_with = [msg](std::string_view head) {
        return msg.substr(0, head.size()) == head;
    };
    const bool absent = begins_with(MSG_OPEN_FAILED_HEAD);
    const bool failure = absent || begins_with(MSG_IOCTL_FAILED_HEAD) || msg == MSG_DISABLED;
    const bool param = begins_with(MSG_PARAM_HEAD);
    const bool platform = begins_with(MSG_PLATFORM_HEAD);
    const bool done = s.substr(0, 21) == ":init success version";
    if (!failure && !param && !platform && !done) {
        taken = false;
        return true;
    }
    if (phase_ == phase::running || phase_ == phase::passive) {
        return fail(line,
                    "a second start-up of the library: the capture holds more than one "
                    "process's messages");
    }
    if (begins) {
        if (!traces_) {
            return fail(line,
                        "the traces were off when the library started: the events before "
                        "they were switched on are unknown (switch them on with "
                        "setQuillonLogEnable(1) before the first touch)");
        }
        phase_ = phase::startup;
        // The start-up runs inside the first event; one that leaves no trace
        // stands for it.
        add_event(line, key_event(EV_SYN, SYN_REPORT, 0), true, false);
    }
    if (failure) {
        capture_startup& st = startup;
        if (msg == MSG_DISABLED) {
            st.device = capture_device::disabled;
        } else {
            st.device = absent ? capture_device::absent : capture_device::ioctl_error;
        }
        phase_ = phase::passive;
        return true;
    }
    if (done) {
        if (startup_seen_ != startup_complete) {
            return fail(line,
                        "the start-up messages before this line are incomplete (lines "
                        "dropped): the device record is unknown");
        }
        phase_ = phase::running;
        return true;
    }
    if (platform) {
        startup.platform = std::string(msg.substr(sizeof MSG_PLATFORM_HEAD - 1));
        platform_seen_ = true;
        return true;
    }
    int32_t* record = startup.record;
    s = msg;
    if (take(s, MSG_PARAM_ROW_HEAD) && take_int(s, a) && a >= 0 && a < RECORD_WEIGHT_ROWS &&
        take(s, "]:")) {
        // The whole row is read into `w` first and copied only when nothing is left over, so a
        // damaged line leaves the record as it was. A comma is expected before each weight but the
        // first.
        int32_t w[RECORD_ROW_WEIGHTS];
        bool ok = true;
        for (int j = 0; j < RECORD_ROW_WEIGHTS && ok; ++j) {
            ok = (j == 0 || take(s, ",")) && take_int(s, w[j]);
        }
        if (!ok || !s.empty()) {
            return fail(line, "unreadable start-up message " + quoted(msg));
        }
        std::copy(w, w + RECORD_ROW_WEIGHTS, record + record_weight_at(a, 0));
        startup_seen_ |= 1u << a;
        return true;
    }
    s = msg;
    if (take(s, MSG_PARAM_THRESHOLD_HEAD) && take_int(s, a) && a >= 0 &&
        a < RECORD_THRESHOLD_COUNT && take(s, "]:") && take_int(s, b) && s.empty()) {
        record[record_threshold_at(a)] = b;
        startup_seen_ |= 8u << a;
        return true;
    }
    s = msg;
    if (take(s, MSG_PARAM_DENSITY_HEAD) && take_int(s, a) && take(s, MSG_PARAM_DENSITY_ENABLE) &&
        take_int(s, b) && s.empty()) {
        record[RECORD_ENABLE] = b;
        record[RECORD_DENSITY] = a;
        startup_seen_ |= 64;
        return true;
    }
    // The weights one by one and the refusals follow from the record.
    s = msg;
    if (take(s, MSG_PARAM_ROW_HEAD) || msg == MSG_PARAM_ROW_REFUSED ||
        msg == MSG_PARAM_THRESHOLDS_REFUSED) {
        return true;
    }
    return fail(line, "unreadable start-up message " + quoted(msg));
}

bool rebuilder::event_trace(long line, std::string_view msg) {
    if (!traces_) {
        return fail(line, "a trace while the traces are off: lines dropped or out of order");
    }
    // A ":type:..." message is settled by the one after it. Either of the two allowed followers is
    // used up here, and the step added is the event of the earlier message, with its line and time
    // stamp.
    if (reset_pending_) {
        const bool up = msg == MSG_TOUCH_UP;
        if (!up && msg != MSG_FURTHER_CONTACT) {
            return fail(reset_line_,
                        "this message is not followed by \" Up\" or \" multi-touch "
                        "disable filter\" (lines dropped)");
        }
        reset_pending_ = false;
        add_event(reset_line_, reset_event_, false, true);
        return true;
    }
    char axis = 0;
    std::string_view fields;
    document_event ev;
    size_t value_at = 0;
    size_t value_length = 0;
    const bool predicted = axis_trace(msg, MSG_STAGE_PREDICTION_BEFORE, axis, fields);
    const bool filtered = !predicted && axis_trace(msg, MSG_STAGE_FILTER_BEFORE, axis, fields);
    if (predicted || filtered) {
        if (!take_event_fields(fields, ev, value_at, value_length)) {
            return fail(line, "unreadable trace " + quoted(msg));
        }
        // An event is traced as prediction, then filter, either of which may be missing, then
        // output. So a prediction trace while one is open, a second filter trace, or another axis
        // means that the output was lost.
        if (open_ && (predicted || open_filtered_ || axis != open_axis_)) {
            return fail(open_line_,
                        "the traces of this event end without its output trace "
                        "(lines dropped)");
        }
        // Only the first trace gives the event as it came in; a filter trace after a prediction
        // trace is read and checked, but its value is not kept.
        if (!open_) {
            open_ = true;
            open_axis_ = axis;
            open_line_ = line;
            open_event_ = ev;
        }
        open_filtered_ = open_filtered_ || filtered;
        return true;
    }
    if (axis_trace(msg, MSG_STAGE_OUTPUT, axis, fields)) {
        if (!take_event_fields(fields, ev, value_at, value_length)) {
            return fail(line, "unreadable trace " + quoted(msg));
        }
        // Without an earlier trace the output trace stands for both sides, so the input value
        // equals the output value.
        document_event raw = ev;
        long raw_line = line;
        if (open_) {
            // Axis, type, code and time must agree with the opened event; the value alone may
            // differ, as that is what the stages change.
            if (axis != open_axis_ || ev.type != open_event_.type || ev.code != open_event_.code ||
                ev.sec != open_event_.sec || ev.usec != open_event_.usec) {
                return fail(line,
                            "this output trace is not the one of the event traced from "
                            "line " +
                                std::to_string(open_line_) + " (lines dropped)");
            }
            raw = open_event_;
            raw_line = open_line_;
            open_ = false;
            open_filtered_ = false;
        }
        // The step carries the value that came in, but its position is that of the output trace's
        // number, since that is the text write_changes replaces. An event in at 120 and out at 118
        // has value 120 and output 118, and points at the digits of "118".
        raw.value_pos = offset_of(fields) + value_at;
        raw.value_length = value_length;
        raw.has_output = true;
        raw.output = ev.value;
        add_event(raw_line, raw, false, true);
        return true;
    }
    if (open_) {
        // Any other trace of the event being traced.
        return true;
    }
    std::string_view s = msg;
    // This message has no time, so the step takes that of the next stamped event through hold().
    if (msg == MSG_TOUCH_DOWN) {
        add_event(line, key_event(EV_KEY, BTN_TOUCH, 1), false, false);
        return true;
    }
    if (take(s, MSG_EVENT_HEADER_HEAD)) {
        // Skips the leading ':' so that the fields start at "type:". The event is added only when
        // the next message confirms it, and its position is cleared, as no output trace belongs to
        // it.
        s = msg.substr(1);
        if (!take_event_fields(s, ev, value_at, value_length)) {
            return fail(line, "unreadable trace " + quoted(msg));
        }
        ev.value_pos = 0;
        ev.value_length = 0;
        reset_pending_ = true;
        reset_line_ = line;
        reset_event_ = ev;
        return true;
    }
    if (phase_ == phase::passive) {
        if (msg.substr(0, sizeof gate_message - 1) == gate_message) {
            // An event passed by unchanged: which one the log does not say.
            add_event(line, key_event(EV_SYN, SYN_REPORT, 0), false, false);
            return true;
        }
        if (msg == MSG_PASSING_THROUGH) {
            return true;
        }
    }
    return fail(line, "a trace outside any event's traces " + quoted(msg) +
                          " (lines dropped, or the capture began mid-event)");
}

bool rebuilder::message(long line, char priority, std::string_view msg) {
    // The sink gets the message before it is interpreted, so it also receives the one that an
    // error is reported for. Steps come later, and their line tells which message they belong to.
    out_.message({line, priority, std::string(msg)});
    if (!take_message(line, msg)) {
        return false;
    }
    // The start-up may be over.
    release(false);
    return true;
}

bool rebuilder::take_message(long line, std::string_view msg) {
    // Host calls are looked for first, as they may come in any phase; then start-up messages,
    // which end the phase before the start-up; what remains has to be a trace.
    std::string_view s = msg;
    int32_t n = 0;
    if (take(s, MSG_LOG_ENABLE_HEAD)) {
        if (!take_int(s, n) || !s.empty()) {
            return fail(line, "unreadable message " + quoted(msg));
        }
        if (open_ || reset_pending_) {
            return fail(line,
                        "a host call inside an event's traces: its place among the "
                        "events is unknown");
        }
        const bool on = trace_switch_byte(n) != 0;
        if (on && !traces_ && traces_off_line_ != 0 && phase_ != phase::before_startup) {
            return fail(line, "the traces were off from line " + std::to_string(traces_off_line_) +
                                  " to here: the events in between are unknown");
        }
        // Repeated offs keep the line of the first, where the gap begins.
        if (!on && traces_) {
            traces_off_line_ = line;
        }
        traces_ = on;
        add_call(line, tuning_kind::log_enable, n);
        return true;
    }
    if (take(s, MSG_ZEPHYR_LEVEL_HEAD)) {
        const size_t level = msg.rfind(MSG_ZEPHYR_LEVEL_LEVEL);
        s = level == std::string_view::npos ? std::string_view()
                                            : msg.substr(level + sizeof MSG_ZEPHYR_LEVEL_LEVEL - 1);
        if (!take_int(s, n) || !s.empty()) {
            return fail(line, "unreadable message " + quoted(msg));
        }
        // Only the first level message after the platform message is the start-up's own; it goes
        // into the record of the start-up and makes no step. Clearing the flag lets a later one
        // count as a host call.
        if (phase_ == phase::startup && platform_seen_) {
            // The start-up's own call, from the level property.
            startup.platform_level = n;
            platform_seen_ = false;
            return true;
        }
        if (open_ || reset_pending_) {
            return fail(line,
                        "a host call inside an event's traces: its place among the "
                        "events is unknown");
        }
        add_call(line, tuning_kind::zephyr_level, n);
        return true;
    }
    if (msg.substr(0, sizeof MSG_PARA_BEFORE_HEAD - 1) == MSG_PARA_BEFORE_HEAD) {
        return fail(line,
                    "a setQuillonPara call: its arguments are not in the log, so the "
                    "events after it cannot be replayed");
    }
    bool taken = false;
    if (!startup_message(line, msg, taken)) {
        return false;
    }
    if (taken) {
        return true;
    }
    if (phase_ == phase::before_startup) {
        return fail(line,
                    "no start-up messages before this one: the capture began after the "
                    "library started (mid-stroke, perhaps)");
    }
    return event_trace(line, msg);
}

// An event still waiting for its second message, or an open one without its output, makes the
// capture incomplete. Otherwise the steps still held go out, since no later stamp can come. Call
// it once, after the last line.
bool rebuilder::finish(long& line) {
    if (reset_pending_) {
        line = reset_line_;
        error =
            "this message is not followed by \" Up\" or \" multi-touch disable filter\" "
            "(lines dropped, or the capture was cut there)";
        return false;
    }
    if (open_) {
        line = open_line_;
        error = "the capture ends inside this event's traces";
        return false;
    }
    release(true);
    return true;
}

}  // namespace

logcat_kind read_logcat_line(std::string_view line, logcat_line& out) {
    out = logcat_line();
    // The carriage return goes first, as it would hide the colour's end sequence from the test at
    // the end of the line.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // The colour modifier: an escape sequence before the line, its end after.
    if (line.substr(0, 2) == "\x1b[") {
        const size_t m = line.find('m');
        if (m == std::string_view::npos) {
            return logcat_kind::unreadable;
        }
        line.remove_prefix(m + 1);
    }
    if (line.size() >= sizeof colour_end - 1 &&
        line.substr(line.size() - (sizeof colour_end - 1)) == colour_end) {
        line.remove_suffix(sizeof colour_end - 1);
    }
    size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) {
        ++first;
    }
    if (first == line.size() || line.substr(0, sizeof beginning_banner - 1) == beginning_banner) {
        return logcat_kind::skipped;
    }
    // These three begin differently, with a priority letter and '/', a priority letter and '(',
    // and "[ ", so at most one of them can accept the line and their order does not matter.
    if (read_brief(line, out) || read_process_or_thread(line, out) || read_long_header(line, out)) {
        return logcat_kind::message;
    }
    // The time and threadtime forms: a time stamp first.
    std::string_view s = line;
    if (take_time_stamp(s)) {
        // A digit starts the ids of the threadtime form, a priority letter and '/' the time form:
        // after the stamp, "123  456 D Quillon: text" or "D/Quillon(  123): text".
        if (!s.empty() && is_digit(s.front())) {
            return read_threadtime_rest(s, out) ? logcat_kind::message : logcat_kind::unreadable;
        }
        if (read_brief(s, out)) {
            return logcat_kind::message;
        }
        // The threadtime form with the uid modifier: a name first.
        out = logcat_line();
        return read_threadtime_rest(s, out) ? logcat_kind::message : logcat_kind::unreadable;
    }
    out = logcat_line();
    return read_host_log(line, out) ? logcat_kind::message : logcat_kind::unreadable;
}

bool logcat_opens(std::string_view line) {
    logcat_line parsed;
    return line.substr(0, sizeof beginning_banner - 1) == beginning_banner ||
           read_logcat_line(line, parsed) == logcat_kind::message;
}

// Checks bytes as they arrive and returns how many were good; a smaller number than the piece's
// size means `error` and `error_line` are set. The counters go on from one piece to the next, so a
// line may be split between pieces at any place.
size_t capture_reader::accept(std::string_view piece) {
    size_t length = line_length_;
    long line = line_;
    unsigned long long total = total_;
    size_t passed = 0;
    for (; passed < piece.size(); ++passed) {
        const char c = piece[passed];
        const unsigned char byte = static_cast<unsigned char>(c);
        // Tested before a byte is counted, so the total can reach the limit but not pass it. A
        // capture of exactly max_bytes_ bytes is accepted.
        if (total == max_bytes_) {
            error_line = line;
            error = "a capture longer than " + std::to_string(max_bytes_) + " bytes";
            break;
        }
        if (c == '\n') {
            ++total;
            ++line;
            length = 0;
            continue;
        }
        // Escape, 0x1b, is let through for logcat's colours. Bytes from 0x80 on pass as well,
        // which only works because the comparison is made on the unsigned value.
        if (byte < 0x20 && c != '\t' && c != '\r' && byte != 0x1b) {
            error_line = line;
            char what[64];
            if (byte == 0) {
                std::snprintf(what, sizeof what, "a NUL byte: not a text capture");
            } else {
                std::snprintf(what, sizeof what, "a control character (0x%02x): not a text capture",
                              byte);
            }
            error = what;
            break;
        }
        // Line feeds do not count. A line of exactly max_line bytes passes, and the next byte is
        // the one refused.
        if (length + 1 > max_line) {
            error_line = line;
            error = "a line longer than " + std::to_string(max_line) + " bytes";
            break;
        }
        ++total;
        ++length;
    }
    total_ = total;
    line_length_ = length;
    line_ = line;
    return passed;
}

// All or nothing: accept() has counted the bytes before the bad one, so the counters are set back
// to match the unchanged `text`. The error stays set.
bool capture_reader::append(std::string_view piece, std::string& text) {
    const unsigned long long total = total_;
    const size_t length = line_length_;
    const long line = line_;
    if (accept(piece) != piece.size()) {
        // Nothing of the piece is kept.
        total_ = total;
        line_length_ = length;
        line_ = line;
        return false;
    }
    text.append(piece.data(), piece.size());
    return true;
}

namespace {

// A line that reads as one of the library's messages by itself: a capture
// in logcat's raw form, which shows neither tag nor priority.
bool looks_like_bare_message(std::string_view line) {
    // Only used to choose a more helpful error, so a wrong match changes the wording and not the
    // outcome.
    for (const std::string_view start : {" param:", ":init success", "setQuillon", "setZephyrLevel",
                                         "Couldn't open '", "ioctl error '", "-X:", "-Y:"}) {
        if (line.substr(0, start.size()) == start) {
            return true;
        }
    }
    return line == " Down" || line == " Up" || line == "disable";
}

}  // namespace

struct capture_parser::state {
    state(sink& out, bool times_unused_when_passive) : rebuild(out, times_unused_when_passive) {}

    rebuilder rebuild;
    std::string library_pid;
    bool readable_seen = false;
    // The long form: a header, the text on the next line, blank lines to
    // the next header. The header's parts are kept for the line after it.
    bool long_text_next = false;
    // Stays set once a long header has been seen. From then on a line that is neither skipped, nor
    // a header, nor the text right after one counts as the continuation of a message, whatever
    // form it resembles.
    bool in_long_message = false;
    bool long_message_ours = false;
    char header_priority = 0;
    // Copies, because the parts point into the header's line, which may be gone when the next line
    // comes.
    std::string header_pid;
    std::string header_tag;
    bool has_messages = false;
};

capture_parser::capture_parser(sink& out, bool times_unused_when_passive)
    : state_(std::make_unique<state>(out, times_unused_when_passive)) {}

// Defined here, where `state` is a complete type, since unique_ptr needs that to delete it.
capture_parser::~capture_parser() = default;

const capture_startup& capture_parser::startup() const {
    return state_->rebuild.startup;
}

bool capture_parser::line(std::string_view line, size_t offset) {
    state& st = *state_;
    const long number = ++number_;
    logcat_line parsed;
    // The line after a long header is its text whatever it looks like, so it is not classified.
    // The ends that read_logcat_line strips, a carriage return and the colour, are taken off here
    // instead.
    if (st.long_text_next) {
        st.long_text_next = false;
        parsed.priority = st.header_priority;
        parsed.pid = st.header_pid;
        parsed.tag = st.header_tag;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() >= sizeof colour_end - 1 &&
            line.substr(line.size() - (sizeof colour_end - 1)) == colour_end) {
            line.remove_suffix(sizeof colour_end - 1);
        }
        parsed.text = line;
        parsed.long_header = false;
    } else {
        const logcat_kind kind = read_logcat_line(line, parsed);
        if (kind == logcat_kind::skipped) {
            return true;
        }
        if (kind == logcat_kind::message && parsed.long_header) {
            st.header_priority = parsed.priority;
            st.header_pid = std::string(parsed.pid);
            st.header_tag = std::string(parsed.tag);
            st.long_text_next = true;
            st.in_long_message = true;
            st.readable_seen = true;
            return true;
        }
        // Comes before the test for unreadable lines, as a continuation may hold anything. It is
        // passed over after another program's message and refused after one of the library's.
        if (st.in_long_message) {
            // A further line of a message in the long form.
            if (st.long_message_ours) {
                error_line = number;
                error = "a message of the library on several lines: not one of its messages";
                return false;
            }
            return true;
        }
        if (kind == logcat_kind::unreadable) {
            error_line = number;
            if (!st.readable_seen && looks_like_bare_message(line)) {
                error =
                    "a line of logcat's raw form, which shows neither the tag nor the "
                    "priority: it cannot be checked (capture with -v threadtime)";
            } else {
                error = "not a line of any of logcat's forms: " + quoted(line);
            }
            return false;
        }
        st.readable_seen = true;
    }
    // The thread form shows no tag: its lines are taken as the library's
    // (a capture filtered to its tag, -s Quillon).
    const bool ours = parsed.tagless || parsed.tag == library_tag;
    st.long_message_ours = st.in_long_message && ours;
    if (!ours) {
        // logd's note that it dropped lines of a process.
        if (parsed.tag == "chatty" && parsed.text.find(" expire ") != std::string_view::npos &&
            st.has_messages && parsed.pid == st.library_pid) {
            // Matters only for the process whose messages are being read; such a note before its
            // first message is passed over, as the pid is not known yet.
            error_line = number;
            error = "logcat dropped lines of the library's process here: " + quoted(line);
            return false;
        }
        return true;
    }
    // The first message fixes the process; a later one with another pid ends the reading, because
    // two processes' traces would mix into one sequence.
    if (!st.has_messages) {
        st.library_pid = std::string(parsed.pid);
        st.has_messages = true;
    } else if (parsed.pid != st.library_pid) {
        error_line = number;
        error = "a message of another process (" + std::string(parsed.pid) + ", before " +
                st.library_pid + "): one process's messages can be checked";
        return false;
    }
    // Only the end of `line` has been shortened up to here, so its first character still matches
    // `offset`. The parsed text points into the same characters, as offset_of() requires.
    st.rebuild.at_line(line.data(), offset);
    if (!st.rebuild.message(number, parsed.priority, parsed.text)) {
        error_line = st.rebuild.error_line;
        error = st.rebuild.error;
        if (parsed.tagless) {
            error +=
                " (logcat's thread form shows no tag, so every line is taken as the "
                "library's: capture it with -s Quillon)";
        }
        return false;
    }
    return true;
}

// Reports what only the end can show: a long header with no text after it, or whatever the
// rebuilder finds unfinished. Steps still held reach the sink during this call, so their receiver
// must still be there.
bool capture_parser::finish() {
    state& st = *state_;
    if (st.long_text_next) {
        error_line = number_;
        error = "the capture ends after the header of a message, without its text";
        return false;
    }
    if (!st.rebuild.finish(error_line)) {
        error = st.rebuild.error;
        return false;
    }
    return true;
}

namespace {

// The messages and steps gathered whole.
class capture_gatherer : public capture_parser::sink {
public:
    explicit capture_gatherer(capture& out) : out_(out) {}
    void message(const capture_message& m) override { out_.messages.push_back(m); }
    void step(const capture_step& s) override { out_.steps.push_back(s); }

private:
    capture& out_;
};

}  // namespace

bool read_capture(const std::string& text, capture& out, long& error_line, std::string& error) {
    out = capture();
    capture_gatherer gather(out);
    capture_parser parser(gather);
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (!parser.line(std::string_view(text.data() + begin, end - begin), begin)) {
            error_line = parser.error_line;
            error = parser.error;
            return false;
        }
        // A final line feed adds no empty line: for "ab" and "cd", both ended by a line feed,
        // `begin` goes 0, 3, 6 and stops at the size. Without the last feed it ends one past the
        // size.
        begin = end + 1;
    }
    out.lines = parser.lines();
    if (!parser.finish()) {
        error_line = parser.error_line;
        error = parser.error;
        return false;
    }
    // Taken after finish(), and only on success; on an error `out` holds the messages and steps up
    // to that point.
    out.startup = parser.startup();
    return true;
}

namespace {

document_event frame_end(const document_event& last) {
    document_event syn;
    syn.sec = last.sec;
    syn.usec = last.usec;
    syn.type = EV_SYN;
    syn.code = SYN_REPORT;
    syn.value = 0;
    syn.value_pos = 0;
    syn.value_length = 0;
    return syn;
}

// The rebuilt events with the frames the figures need: the log shows no
// SYN_REPORT, so a frame is taken to be a run of coordinates of distinct
// axes stamped within a millisecond of its first (a device stamps all
// events of a frame alike), ended by any other event. The library's values
// do not depend on it.
// A capture is of the one touch device the library saw: no devices to pick from.
bool read_events(const std::string& text, std::vector<document_event>& events,
                 std::vector<document_device>& /*devices*/, long& error_line, std::string& error) {
    capture c;
    if (!read_capture(text, c, error_line, error)) {
        return false;
    }
    events.clear();
    // An exact upper bound: a frame holds at least one coordinate, so there are no more frame ends
    // than steps, and the 1 is for the platform call.
    events.reserve(c.steps.size() * 2 + 1);
    // The start-up's platform and the level it set: the platform's name is
    // the text at value_pos, value_length.
    const size_t platform_at = c.startup.platform.empty()
                                   ? std::string::npos
                                   : text.find(MSG_PLATFORM_HEAD + c.startup.platform);
    if (platform_at != std::string::npos) {
        document_event platform{};
        platform.is_call = true;
        platform.call_kind = tuning_kind::platform_level;
        platform.call_number = c.startup.platform_level;
        platform.value_pos = platform_at + sizeof MSG_PLATFORM_HEAD - 1;
        platform.value_length = c.startup.platform.size();
        events.push_back(platform);
    }
    bool in_frame = false;
    bool axis_seen[2] = {false, false};
    int64_t frame_start_us = 0;
    for (const capture_step& step : c.steps) {
        const document_event& ev = step.event;
        // A call does not end a frame, so one that falls between the X and Y of a frame leaves it
        // open.
        if (ev.is_call) {
            // The device's trace switch changes no value; the replay's
            // traces are the command line's.
            if (ev.call_kind != tuning_kind::log_enable) {
                events.push_back(ev);
            }
            continue;
        }
        const bool coordinate = ev.code == ABS_MT_POSITION_X || ev.code == ABS_MT_POSITION_Y;
        const int axis = ev.code == ABS_MT_POSITION_Y ? 1 : 0;
        // In 64 bits, as 5000 s are 5,000,000,000 us already, more than an int32_t holds.
        const int64_t at_us = static_cast<int64_t>(ev.sec) * 1000000 + ev.usec;
        // With a frame begun by X at 5 s and 100 us, a Y at 900 us joins it (800 apart), while one
        // at 1100 us starts a new frame (1000 apart). A second X, an earlier time or another kind
        // of event closes it too.
        if (in_frame && (!coordinate || axis_seen[axis] || at_us < frame_start_us ||
                         at_us - frame_start_us >= 1000)) {
            // `events` is not empty here, because an open frame has put at least one coordinate in
            // it.
            events.push_back(frame_end(events.back()));
            in_frame = false;
            axis_seen[0] = axis_seen[1] = false;
        }
        if (coordinate) {
            if (!in_frame) {
                in_frame = true;
                frame_start_us = at_us;
            }
            axis_seen[axis] = true;
        }
        events.push_back(ev);
    }
    if (in_frame) {
        events.push_back(frame_end(events.back()));
    }
    return true;
}

// Each output trace's value replaced with the replay's.
std::string write_changes(const std::string& text, std::vector<value_change>& changes) {
    // The output is built from left to right, so the changes must be in order of position. The
    // caller's vector is left sorted.
    std::sort(changes.begin(), changes.end(),
              [](const value_change& a, const value_change& b) { return a.pos < b.pos; });
    std::string out;
    out.reserve(text.size() + changes.size() * 4);
    size_t at = 0;
    for (const value_change& change : changes) {
        // A length of 0 marks an event without text in the capture. A change that begins before
        // `at` would overlap one already written, so of two at the same place only one is used.
        if (change.length == 0 || change.pos < at) {
            continue;
        }
        // Copies what lies between the changes as it is. With 120 at 6 in "value:120," and a new
        // value of 98, "value:" is copied, 98 written and `at` becomes 9, so the line simply gets
        // shorter.
        out.append(text, at, change.pos - at);
        out += std::to_string(change.value);
        at = change.pos + change.length;
    }
    out.append(text, at, std::string::npos);
    return out;
}

}  // namespace

const document_form logcat_form = {nullptr, read_events, write_changes, nullptr};

}  // namespace replay
