/*
 * Recognises the library's messages by how they begin and takes from them the numbers the
 * workbench needs. The parse functions read finished text, while the event_trace functions work
 * from the format string and its arguments, so that a trace need not be formatted just to be read.
 * For the latter, event_trace_format comes first, and the length it returns goes, with the same
 * format, to the functions that judge or write the trace. Both filters, may_be_run_message and
 * event_trace_text_wanted, go by run_message_prefixes, so a message newly parsed here needs its
 * beginning in that table too.
 */
#include "run_data/log_lines.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "log/messages.h"

namespace workbench {
namespace {

// A text shorter than the prefix compares unequal, since substr stops at the text's end.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The text ended with a NUL, as sscanf reads it: copied onto the stack,
// onto the heap only when it is longer than any message of the library (a
// trace mode hands the builder every message).
class terminated_text {
public:
    explicit terminated_text(std::string_view text) {
        // Strictly less, to leave a byte for the NUL: 511 characters fit the buffer, 512 go to the
        // heap.
        if (text.size() < sizeof buffer_) {
            std::memcpy(buffer_, text.data(), text.size());
            buffer_[text.size()] = '\0';
        } else {
            spill_.assign(text.data(), text.size());
        }
    }
    // An empty spill_ means the buffer holds the text, as a spilled text has at least 512
    // characters.
    const char* c_str() const { return spill_.empty() ? buffer_ : spill_.c_str(); }

private:
    char buffer_[512];
    std::string spill_;
};

constexpr std::string_view zephyr_prefix = MSG_ZEPHYR_LEVEL_HEAD;
// The axis's trace after the prediction, up to its event.
constexpr std::string_view prediction_trace_x = "-X:" MSG_STAGE_PREDICTION_AFTER ":";
constexpr std::string_view prediction_trace_y = "-Y:" MSG_STAGE_PREDICTION_AFTER ":";
constexpr std::string_view output_trace_x = "-X:" MSG_STAGE_OUTPUT ":";
constexpr std::string_view output_trace_y = "-Y:" MSG_STAGE_OUTPUT ":";

// How every message the builder reads begins (parse_lifecycle_message,
// parse_zephyr_level_message, parse_prediction_trace).
constexpr std::string_view run_message_prefixes[] = {
    zephyr_prefix,         prediction_trace_x,    prediction_trace_y,  MSG_TOUCH_DOWN,
    MSG_TOUCH_UP,          MSG_FURTHER_CONTACT,   MSG_PASSING_THROUGH, MSG_DISABLED,
    MSG_OPEN_FAILED_HEAD,  MSG_IOCTL_FAILED_HEAD, output_trace_x,      output_trace_y,
    MSG_EVENT_HEADER_HEAD, MSG_INIT_SUCCESS_HEAD,
};

// Whether text written with `format` can begin with `prefix`: the fixed
// characters must match; %c stands for any one character; any other
// conversion may stand for anything from there on.
bool format_may_begin_with(const char* format, std::string_view prefix) {
    // i walks the prefix and f the format. For "-%c:%s" against "-X:abc", the dash matches, %c
    // takes the X, the colon matches, and %s ends the comparison with true.
    size_t i = 0;
    for (const char* f = format; i < prefix.size(); ++f) {
        // The format ends before the prefix does, so its text is too short to begin with it.
        if (*f == '\0') {
            return false;
        }
        if (*f != '%') {
            if (*f != prefix[i]) {
                return false;
            }
            ++i;
            continue;
        }
        ++f;
        if (*f == '%') {
            if (prefix[i] != '%') {
                return false;
            }
            ++i;
        } else if (*f == 'c') {
            ++i;
        } else {
            // The answer leans towards true: a needless formatting only costs time, but a wrong
            // false would lose a message.
            return true;
        }
    }
    return true;
}

// The library traces an event at a stage of its path with
//   "-%c:" LITERAL "%s" event_trace_rest
// (the axis letter, then the stage, part of it maybe fixed in the format);
// the trace after the prediction is the one whose stage reads
// prediction_stage.
constexpr std::string_view event_trace_start = MSG_EVENT_AT_START;
constexpr std::string_view event_trace_rest = MSG_EVENT_AT_REST;
constexpr std::string_view prediction_stage = MSG_STAGE_PREDICTION_AFTER;
}  // namespace

// The outputs are written only when the whole message reads, so a caller's values survive a false.
// The level is parsed to check the form and is not handed back.
bool parse_zephyr_level_message(std::string_view text, double& latency_ms, bool& enabled) {
    if (!starts_with(text, zephyr_prefix)) {
        return false;
    }
    const terminated_text copy(text);
    double latency = 0;
    int enable = 0;
    int level = 0;
    int used = 0;
    // sscanf does not count %n in its result, so 3 means that latency, switch and level were all
    // read.
    if (std::sscanf(copy.c_str(),
                    MSG_ZEPHYR_LEVEL_HEAD "%lf, zephyr_enable:%d" MSG_ZEPHYR_LEVEL_LEVEL "%d%n",
                    &latency, &enable, &level, &used) != 3 ||
        used == 0) {
        return false;
    }
    latency_ms = latency;
    enabled = enable != 0;
    return true;
}

// The fixed messages are compared whole and the others by their beginning. Only event_header and
// init_success write to fields; for any other result it stays as the caller passed it.
lifecycle_message parse_lifecycle_message(std::string_view text, lifecycle_fields& fields) {
    if (text == MSG_TOUCH_DOWN) {
        return lifecycle_message::touch_down;
    }
    if (text == MSG_TOUCH_UP) {
        return lifecycle_message::touch_up;
    }
    if (text == MSG_FURTHER_CONTACT) {
        return lifecycle_message::further_contact;
    }
    if (text == MSG_PASSING_THROUGH) {
        return lifecycle_message::passing_through;
    }
    if (text == MSG_DISABLED || starts_with(text, MSG_OPEN_FAILED_HEAD) ||
        starts_with(text, MSG_IOCTL_FAILED_HEAD)) {
        return lifecycle_message::startup_error;
    }
    if (starts_with(text, output_trace_x) || starts_with(text, output_trace_y)) {
        return lifecycle_message::output_trace;
    }
    if (starts_with(text, MSG_EVENT_HEADER_HEAD)) {
        const terminated_text copy(text);
        int type = 0;
        int code = 0;
        // A header whose numbers do not read is reported as other, with fields untouched.
        if (std::sscanf(copy.c_str(), MSG_EVENT_HEADER_HEAD "%d, code:%d,", &type, &code) != 2) {
            return lifecycle_message::other;
        }
        fields.type = type;
        fields.code = code;
        return lifecycle_message::event_header;
    }
    if (starts_with(text, MSG_INIT_SUCCESS_HEAD)) {
        const std::string copy(text);
        // The version stands between the head and the latency and may be any text, so the
        // latency's label is searched for and the scan starts there.
        const size_t at = copy.find(MSG_INIT_SUCCESS_LATENCY);
        double latency = 0;
        int enable = 0;
        // The npos test must come first: it keeps the pointer sum in the second test from being
        // formed with no label found.
        if (at == std::string::npos ||
            std::sscanf(copy.c_str() + at, MSG_INIT_SUCCESS_LATENCY "%lf, zephyr_enable:%d",
                        &latency, &enable) != 2) {
            return lifecycle_message::other;
        }
        fields.latency_ms = latency;
        fields.enabled = enable != 0;
        return lifecycle_message::init_success;
    }
    return lifecycle_message::other;
}

// "-Y:predic after:type:3, code:54, value:412, time:..." gives axis 1 and value 412. Axis and
// value are left alone on false.
bool parse_prediction_trace(std::string_view text, int& axis, int32_t& value) {
    int found_axis = 0;
    if (starts_with(text, prediction_trace_x)) {
        found_axis = 0;
    } else if (starts_with(text, prediction_trace_y)) {
        found_axis = 1;
    } else {
        return false;
    }
    const terminated_text copy(text);
    int type = 0;
    int code = 0;
    long parsed = 0;
    // The X and Y prefixes differ in one letter only, so the length of the X one skips either.
    if (std::sscanf(copy.c_str() + prediction_trace_x.size(), "type:%d, code:%d, value:%ld,", &type,
                    &code, &parsed) != 3) {
        return false;
    }
    axis = found_axis;
    value = static_cast<int32_t>(parsed);
    return true;
}

// A true is no promise that the message will parse; it only means that the format cannot be ruled
// out before its arguments are known.
bool may_be_run_message(const char* format) {
    for (std::string_view prefix : run_message_prefixes) {
        if (format_may_begin_with(format, prefix)) {
            return true;
        }
    }
    return false;
}

int event_trace_format(const char* format) {
    const std::string_view f(format);
    // The length test comes first so that start and rest cannot overlap in a short format, which
    // would make the subtraction for the literal wrap round.
    if (f.size() < event_trace_start.size() + event_trace_rest.size() ||
        f.substr(0, event_trace_start.size()) != event_trace_start ||
        f.substr(f.size() - event_trace_rest.size()) != event_trace_rest) {
        return -1;
    }
    const std::string_view literal = f.substr(
        event_trace_start.size(), f.size() - event_trace_start.size() - event_trace_rest.size());
    // A conversion inside the literal would shift the arguments that read_event_trace_head
    // expects. The literal must also begin the prediction's stage: "predic " returns 7, an empty
    // one returns 0, and " output" returns -1.
    if (literal.find('%') != std::string_view::npos ||
        prediction_stage.substr(0, literal.size()) != literal) {
        return -1;
    }
    return static_cast<int>(literal.size());
}

// The head must be read before the event, because each va_arg takes the next argument of the list.
event_trace read_event_trace(va_list args) {
    event_trace t;
    read_event_trace_head(args, t);
    read_event_trace_event(args, t);
    return t;
}

bool is_prediction_trace(int stage_literal, const event_trace& t, int& axis, int32_t& value) {
    // The fixed part and the argument together must spell the stage: with 7 characters of "predic
    // after" in the format, the argument has to be "after". The bound on stage_literal keeps
    // substr from throwing, and the null test precedes the string_view built from the stage.
    if (stage_literal < 0 || static_cast<size_t>(stage_literal) > prediction_stage.size() ||
        (t.letter != 'X' && t.letter != 'Y') || t.stage == nullptr ||
        std::string_view(t.stage) != prediction_stage.substr(static_cast<size_t>(stage_literal))) {
        return false;
    }
    axis = t.letter == 'X' ? 0 : 1;
    value = t.value;
    return true;
}

// stage_literal must come from event_trace_format for this same format, since the literal is
// copied out of it by that length.
bool is_output_trace(const char* format, int stage_literal, const event_trace& t) {
    if (stage_literal < 0 || (t.letter != 'X' && t.letter != 'Y') || t.stage == nullptr) {
        return false;
    }
    // The text is "-L:" LITERAL STAGE ":type:...": it begins "-L: output:"
    // when LITERAL STAGE is " output" or begins " output:".
    const std::string head =
        std::string(format + event_trace_start.size(), static_cast<size_t>(stage_literal)) +
        t.stage;
    return head == " output" || starts_with(head, " output:");
}

namespace {

// Appends text to out[n...], false when it does not fit.
bool put_text(char* out, size_t size, size_t& n, std::string_view text) {
    // Equality is refused too, which leaves a byte for the caller's NUL: an array of 64 takes at
    // most 63 characters. On false neither out nor n has changed.
    if (n + text.size() >= size) {
        return false;
    }
    std::memcpy(out + n, text.data(), text.size());
    n += text.size();
    return true;
}

// A number as printf's %d, %ld or %0Nld writes it.
bool put_number(char* out, size_t size, size_t& n, long long value, int width = 0) {
    // Room for the 20 digits of the largest 64-bit magnitude and a sign; a width above 24 would
    // overrun it.
    char digits[24];
    size_t d = 0;
    // Negating as unsigned keeps the most negative value from overflowing.
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    // The body runs once even for 0, so that it is written as "0".
    do {
        digits[d++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    const size_t sign = value < 0 ? 1 : 0;
    // The sign counts towards the width, as in printf: at width 6, 42 becomes 000042 and -42
    // becomes -00042.
    while (d + sign < static_cast<size_t>(width)) {
        digits[d++] = '0';
    }
    if (sign != 0) {
        digits[d++] = '-';
    }
    if (n + d >= size) {
        return false;
    }
    // The digits were stored from the last to the first, so they are copied out backwards.
    while (d > 0) {
        out[n++] = digits[--d];
    }
    return true;
}

}  // namespace

bool event_trace_text(const char* format, int stage_literal, const event_trace& t, char* out,
                      size_t size) {
    if (stage_literal < 0 || size == 0) {
        return false;
    }
    size_t n = 0;
    const char letter[1] = {static_cast<char>(t.letter)};
    // The chain stops at the first piece that does not fit; out then holds an unterminated
    // beginning and must not be used. The microseconds are padded to six digits, so 52032 s and 42
    // us read 52032.000042.
    const bool ok = put_text(out, size, n, "-") &&
                    put_text(out, size, n, std::string_view(letter, 1)) &&
                    put_text(out, size, n, ":") &&
                    put_text(out, size, n,
                             std::string_view(format + event_trace_start.size(),
                                              static_cast<size_t>(stage_literal))) &&
                    put_text(out, size, n, t.stage != nullptr ? t.stage : "(null)") &&
                    put_text(out, size, n, ":type:") && put_number(out, size, n, t.type) &&
                    put_text(out, size, n, ", code:") && put_number(out, size, n, t.code) &&
                    put_text(out, size, n, ", value:") && put_number(out, size, n, t.value) &&
                    put_text(out, size, n, ", time:") && put_number(out, size, n, t.sec) &&
                    put_text(out, size, n, ".") && put_number(out, size, n, t.usec, 6);
    if (!ok) {
        return false;
    }
    // There is room for the NUL because each piece was accepted only with a byte to spare.
    out[n] = '\0';
    return t.letter != 0;  // a NUL letter ends printf's text early: leave it to printf
}

bool event_trace_text_wanted(const char* format, int stage_literal, const event_trace& t) {
    // Nothing is known of the arguments of such a format, so its text is asked for.
    if (stage_literal < 0) {
        return true;
    }
    // "-L:" LITERAL STAGE, the text up to ":type:".
    char head[64];
    size_t n = 0;
    const char letter[1] = {static_cast<char>(t.letter)};
    if (!put_text(head, sizeof head, n, "-") ||
        !put_text(head, sizeof head, n, std::string_view(letter, 1)) ||
        !put_text(head, sizeof head, n, ":") ||
        !put_text(head, sizeof head, n,
                  std::string_view(format + event_trace_start.size(),
                                   static_cast<size_t>(stage_literal))) ||
        !put_text(head, sizeof head, n, t.stage != nullptr ? t.stage : "(null)")) {
        // A head too long for the buffer is not judged, and the full text decides.
        return true;
    }
    const std::string_view text(head, n);
    for (std::string_view prefix : run_message_prefixes) {
        // Both directions are needed because head stops before ":type:": "-X:predic after" is
        // shorter than the prefix "-X:predic after:" and matches only as the beginning of it.
        if (starts_with(text, prefix) || starts_with(prefix, text)) {
            return true;
        }
    }
    return false;
}

}  // namespace workbench
