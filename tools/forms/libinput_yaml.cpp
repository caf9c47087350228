// libinput record YAML read with libfyaml's event parser: the document is
// read as a stream of parser events and never built in memory (libfyaml
// keeps only what the events in hand refer to, where yaml-cpp's parser
// keeps a record of every collection entry to the document's end). Where the
// parser stands in the document tells each node's part (the devices: list,
// a device, its events: list, an entry, its evdev: list, an event, its
// fields). The text is kept from the last place that cannot change on, and
// written out in pieces (libinput_yaml_text.h).
#include "forms/libinput_yaml.h"

#include <libfyaml.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "forms/libinput_yaml_text.h"
#include "forms/numbers.h"

namespace replay {
namespace {

// The limits of what is read; each refusal names the line.
constexpr size_t max_depth = 64;    // nested collections
constexpr size_t max_keys = 10000;  // keys of one mapping

// The replay stops at once with the line and the message.
struct stop {
    long line;
    std::string message;
};

// A place in the document: its line (from 1) and byte offset.
struct place {
    long line;
    size_t pos;
};

// What a node is to the replay.
enum class role {
    root,
    devices,      // the devices: list
    device,       // one of its entries
    description,  // a device's evdev: mapping, which names it
    events,       // a device's events: list
    entry,        // one of its entries
    frame,        // an entry's evdev: list
    event,        // one of its events: [SEC, USEC, TYPE, CODE, VALUE]
    field,        // one of an event's five
    other,        // anything else, and everything below it
};

struct field_text {
    bool scalar = false;
    std::string value;
    size_t pos = 0;
};

class reader {
public:
    reader(kept_text& text, document_sink& sink) : text_(text), sink_(sink) {}

    bool saw_document() const { return documents_ > 0; }
    // The line of the last node read, for a message without a line of its own.
    long last_line() const { return last_line_; }
    void check_complete() const {
        if (!saw_devices_) {
            throw stop{1, "not a libinput recording: no devices: list"};
        }
    }
    // Writes out the kept text up to `upto`, with the changes in it.
    bool write_up_to(size_t upto) {
        const size_t base = text_.base();
        if (upto <= base) {
            return true;
        }
        std::vector<value_change> here;
        size_t n = 0;
        while (n < changes_.size() && changes_[n].pos + changes_[n].length <= upto) {
            ++n;
        }
        here.assign(changes_.begin(), changes_.begin() + static_cast<long>(n));
        changes_.erase(changes_.begin(), changes_.begin() + static_cast<long>(n));
        const std::string piece = text_.text().substr(0, upto - base);
        const bool written = sink_.write(here.empty() ? piece : spliced(piece, base, here));
        text_.drop_before(upto);
        return written;
    }
    bool write_all() { return write_up_to(text_.base() + text_.text().size()); }

    void on_document_start(const place& at) {
        if (++documents_ > 1) {
            throw stop{at.line, "a second YAML document; a libinput recording is one document"};
        }
    }
    void on_null(const place& at) { leaf(at, false, ""); }
    void on_alias(const place& at) {
        if (is_key() || reading_role() == role::other) {
            leaf(at, false, "");
            return;
        }
        throw stop{at.line,
                   "an alias in the devices: list; each event must stand where it is "
                   "written back, so aliases are refused there"};
    }
    // `plain`: neither quoted nor a block scalar, and without a tag.
    void on_scalar(const place& at, bool plain, const std::string& value) {
        if (is_key()) {
            if (value == "<<" && plain) {
                throw stop{at.line, "a merge key '<<'; merge keys are refused"};
            }
            level& map = stack_.back();
            if (map.keys.size() == max_keys) {
                throw stop{at.line,
                           "a mapping with more than " + std::to_string(max_keys) + " keys"};
            }
            if (!map.keys.insert(value).second) {
                throw stop{at.line, "duplicate key " + quoted(value)};
            }
        }
        leaf(at, true, value);
    }
    void on_sequence_start(const place& at) { open(at, false); }
    void on_mapping_start(const place& at) { open(at, true); }
    void on_end() { close(); }

private:
    struct level {
        bool map = false;
        role part = role::other;
        long line = 0;
        bool want_key = true;     // a mapping: the next node is a key
        bool key_scalar = false;  // the current key is a scalar
        std::string key;
        std::unordered_set<std::string> keys;
        size_t count = 0;  // a sequence: the entries so far
    };

    bool is_key() const { return !stack_.empty() && stack_.back().map && stack_.back().want_key; }

    // The part of the node that begins now (not a key).
    role reading_role() const {
        if (stack_.empty()) {
            return role::root;
        }
        const level& parent = stack_.back();
        const auto keyed = [&](const char* name) {
            return parent.key_scalar && parent.key == name;
        };
        switch (parent.part) {
            case role::root: return keyed("devices") ? role::devices : role::other;
            case role::devices: return role::device;
            case role::device:
                return keyed("events")  ? role::events
                       : keyed("evdev") ? role::description
                                        : role::other;
            case role::events: return role::entry;
            case role::entry: return keyed("evdev") ? role::frame : role::other;
            case role::frame: return role::event;
            case role::event: return role::field;
            case role::description:
            case role::field:
            case role::other: break;
        }
        return role::other;
    }

    // Before each node outside an event, the text before it is final.
    void mark_final(const place& at) {
        last_line_ = at.line;
        if (in_event_ == 0 && at.pos >= text_.base() && at.pos - text_.base() >= 64 * 1024) {
            if (!write_up_to(at.pos)) {
                throw stop{0, ""};
            }
        }
    }

    // A key or a value of a mapping, or an entry of a sequence, is done.
    void done_with_node() {
        if (stack_.empty()) {
            return;
        }
        level& parent = stack_.back();
        if (parent.map) {
            parent.want_key = !parent.want_key;
        } else {
            ++parent.count;
        }
    }

    void leaf(const place& at, bool scalar, const std::string& value) {
        mark_final(at);
        if (is_key()) {
            stack_.back().key_scalar = scalar;
            stack_.back().key = scalar ? value : std::string();
            done_with_node();
            return;
        }
        const long line = at.line;
        switch (reading_role()) {
            case role::root:
                throw stop{1, "not a libinput recording: the document is not a mapping"};
            case role::devices: throw stop{1, "not a libinput recording: no devices: list"};
            case role::events:
                if (scalar) {
                    throw stop{line, "events: is not a list"};
                }
                break;
            case role::frame:
                if (scalar) {
                    throw stop{line, "evdev: is not a list of events"};
                }
                break;
            case role::event: throw stop{line, "an evdev event is [SEC, USEC, TYPE, CODE, VALUE]"};
            case role::field: add_field(scalar, value, at.pos); break;
            case role::other:
                // A device's node, and the name in its description.
                if (scalar && stack_.size() >= 2 && stack_.back().key_scalar) {
                    const level& parent = stack_.back();
                    if (parent.part == role::device && parent.key == "node") {
                        device_.node = value;
                    } else if (parent.part == role::description && parent.key == "name") {
                        device_.name = value;
                    }
                }
                break;
            case role::device:
            case role::description:
            case role::entry: break;
        }
        done_with_node();
    }

    void open(const place& at, bool map) {
        mark_final(at);
        const long line = at.line;
        if (stack_.size() == max_depth) {
            throw stop{line, "nested deeper than " + std::to_string(max_depth) + " levels"};
        }
        role part = role::other;
        if (is_key()) {
            // A key that is a collection matches no name.
            stack_.back().key_scalar = false;
            stack_.back().key.clear();
        } else {
            part = reading_role();
        }
        switch (part) {
            case role::root:
                if (!map) {
                    throw stop{1, "not a libinput recording: the document is not a mapping"};
                }
                break;
            case role::devices:
                if (map) {
                    throw stop{1, "not a libinput recording: no devices: list"};
                }
                saw_devices_ = true;
                break;
            case role::device:
                if (!map) {
                    part = role::other;
                } else {
                    device_ = document_device{};
                }
                break;
            case role::description:
            case role::entry:
                if (!map) {
                    part = role::other;
                }
                break;
            case role::events:
                if (map) {
                    throw stop{line, "events: is not a list"};
                }
                break;
            case role::frame:
                if (map) {
                    throw stop{line, "evdev: is not a list of events"};
                }
                break;
            case role::event:
                if (map) {
                    throw stop{line, "an evdev event is [SEC, USEC, TYPE, CODE, VALUE]"};
                }
                ++in_event_;
                fields_.clear();
                break;
            case role::field:
                add_field(false, "", at.pos);
                part = role::other;
                break;
            case role::other: break;
        }
        level next;
        next.map = map;
        next.part = part;
        next.line = line;
        stack_.push_back(std::move(next));
    }

    void close() {
        const level finished = std::move(stack_.back());
        stack_.pop_back();
        if (finished.part == role::event) {
            --in_event_;
            replay_event(finished.line);
        }
        if (finished.part == role::device) {
            sink_.on_device(device_);
            ++devices_;
        }
        done_with_node();
    }

    void add_field(bool scalar, const std::string& value, size_t pos) {
        if (fields_.size() < 6) {
            fields_.push_back({scalar, value, pos});
        }
    }

    static void read_number(const field_text& f, const char* what, int64_t low, int64_t high,
                            int32_t& value, long line) {
        if (!f.scalar || parse_int32(f.value, value) != number_status::ok || value < low ||
            value > high) {
            throw stop{line, std::string("bad ") + what + " " +
                                 (f.scalar ? quoted(f.value) : std::string("(not a number)")) +
                                 ": want a decimal integer from " + std::to_string(low) + " to " +
                                 std::to_string(high)};
        }
    }

    void replay_event(long line) {
        if (fields_.size() != 5) {
            throw stop{line, "an evdev event is [SEC, USEC, TYPE, CODE, VALUE]"};
        }
        document_event ev;
        int32_t type = 0;
        int32_t code = 0;
        read_number(fields_[0], "seconds", 0, INT32_MAX, ev.sec, line);
        read_number(fields_[1], "microseconds", 0, 999999, ev.usec, line);
        read_number(fields_[2], "type", 0, 0xFFFF, type, line);
        read_number(fields_[3], "code", 0, 0xFFFF, code, line);
        read_number(fields_[4], "value", INT32_MIN, INT32_MAX, ev.value, line);
        ev.type = static_cast<uint16_t>(type);
        ev.code = static_cast<uint16_t>(code);
        ev.line = line;
        ev.device = devices_;
        // The value's text: where the parser marks the scalar, past a quote
        // when it is quoted.
        const field_text& v = fields_[4];
        size_t pos = v.pos;
        const std::string& kept = text_.text();
        const size_t base = text_.base();
        if (pos < base || pos - base >= kept.size()) {
            throw stop{line, "cannot find the value's text in the document"};
        }
        if (kept[pos - base] == '"' || kept[pos - base] == '\'') {
            ++pos;
        }
        if (kept.compare(pos - base, v.value.size(), v.value) != 0) {
            throw stop{line, "cannot find the value's text in the document"};
        }
        ev.value_pos = pos;
        ev.value_length = v.value.size();
        const int32_t written = sink_.on_event(ev);
        if (written != ev.value) {
            changes_.push_back({ev.value_pos, ev.value_length, written});
        }
    }

    kept_text& text_;
    document_sink& sink_;
    std::vector<level> stack_;
    std::vector<field_text> fields_;
    std::vector<value_change> changes_;
    document_device device_;  // the device being read
    size_t devices_ = 0;      // devices read so far
    int in_event_ = 0;
    int documents_ = 0;
    long last_line_ = 1;
    bool saw_devices_ = false;
};

// libfyaml makes the text of a single-quoted scalar wrong where two
// escaped quotes stand in a row ("''''" gives three quotes, not two), and
// where that makes the text longer than the length it counted while
// scanning, it gives no text and leaks what it allocated to make it. Such
// a scalar's text is taken from the document instead: on one line, each
// "''" is a quote. Over several lines YAML folds the line breaks, and the
// scalar is refused. Returns false to leave the text to the parser.
bool single_quoted_text(const kept_text& text, const place& at, std::string& value) {
    // The parser marks the scalar past its opening quote.
    const std::string& kept = text.text();
    if (at.pos <= text.base() || at.pos - text.base() > kept.size() ||
        kept[at.pos - text.base() - 1] != '\'') {
        return false;
    }
    const auto quote_at = [&](size_t k) { return k < kept.size() && kept[k] == '\''; };
    std::string own;
    bool in_a_row = false;
    bool lines = false;
    for (size_t k = at.pos - text.base(); k < kept.size(); ++k) {
        const char c = kept[k];
        if (c == '\'') {
            if (!quote_at(k + 1)) {
                if (!in_a_row) {
                    return false;
                }
                if (lines) {
                    throw stop{at.line,
                               "a single-quoted scalar over several lines with two "
                               "escaped quotes in a row (''''), which the YAML parser "
                               "misreads"};
                }
                value = std::move(own);
                return true;
            }
            in_a_row = in_a_row || (quote_at(k + 2) && quote_at(k + 3));
            ++k;
        } else if (c == '\n' || c == '\r' || kept.compare(k, 2, "\xc2\x85") == 0 ||
                   kept.compare(k, 3, "\xe2\x80\xa8") == 0 ||
                   kept.compare(k, 3, "\xe2\x80\xa9") == 0) {
            // A line break, or a character the parser may take for one.
            lines = true;
        }
        own += c;
    }
    return false;
}

// The text of a scalar and whether it is plain; a plain scalar that
// spells null ("", "~", "null") is no scalar, as YAML reads it. The text
// comes through the token's iterator, piece by piece: fy_token_get_text
// makes it in a buffer of the length the parser counted while scanning,
// and where that count is short (a quoted scalar over lines that end in
// CR, escaped quotes in a row) it cuts the text and leaks what it
// allocated to make it.
bool scalar_of(fy_event* event, fy_token_iter* pieces, const kept_text& document, const place& at,
               std::string& value, bool& plain, bool& null) {
    if (fy_token_scalar_style(event->scalar.value) == FYSS_SINGLE_QUOTED &&
        single_quoted_text(document, at, value)) {
        plain = false;
        null = false;
        return true;
    }
    value.clear();
    if (event->scalar.value != nullptr) {
        fy_token_iter_start(event->scalar.value, pieces);
        const fy_iter_chunk* piece = nullptr;
        int failed = 0;
        while ((piece = fy_token_iter_chunk_next(pieces, piece, &failed)) != nullptr) {
            value.append(piece->str, piece->len);
        }
        fy_token_iter_finish(pieces);
    }
    plain =
        event->scalar.tag == nullptr && fy_token_scalar_style(event->scalar.value) == FYSS_PLAIN;
    null = plain &&
           (value.empty() || value == "~" || value == "null" || value == "Null" || value == "NULL");
    return true;
}

// The parser's messages; nothing goes to standard error. An error it
// reports at a token is collected rather than printed: printing one shows
// the lines of the token, and libfyaml overruns a buffer on the stack
// while it lays out a long line of tabs. The others come printed,
// "NAME:LINE:COLUMN: error: what"; the first is kept, and whether an error
// had been collected before it.
struct parser_messages {
    fy_diag* diag = nullptr;
    std::string first_printed;
    bool collected_before = false;
};

void keep_first_message(fy_diag*, void* user, const char* text, size_t length) {
    parser_messages& kept = *static_cast<parser_messages*>(user);
    if (kept.first_printed.empty()) {
        kept.first_printed.assign(text, length);
        void* at = nullptr;
        kept.collected_before = fy_diag_errors_iterate(kept.diag, &at) != nullptr;
    }
}

// The line and what is wrong from that message.
bool parser_error(const std::string& text, long& line, std::string& message) {
    const size_t error = text.find(": error: ");
    if (error == std::string::npos) {
        return false;
    }
    const size_t end = text.find('\n', error);
    message =
        text.substr(error + 9, end == std::string::npos ? std::string::npos : end - error - 9);
    const size_t column = text.rfind(':', error - 1);
    const size_t row = column == std::string::npos || column == 0 ? std::string::npos
                                                                  : text.rfind(':', column - 1);
    line = 0;
    if (row != std::string::npos) {
        for (size_t k = row + 1; k < column && text[k] >= '0' && text[k] <= '9'; ++k) {
            line = line * 10 + (text[k] - '0');
        }
    }
    return true;
}

// The line and what is wrong from the parser's first message, printed or
// collected, as the printed form of a collected one would read.
bool parser_error(const parser_messages& kept, long& line, std::string& message) {
    void* at = nullptr;
    const fy_diag_error* collected = fy_diag_errors_iterate(kept.diag, &at);
    if (collected == nullptr || (!kept.first_printed.empty() && !kept.collected_before)) {
        return parser_error(kept.first_printed, line, message);
    }
    if (collected->type != FYET_ERROR || collected->msg == nullptr) {
        return false;
    }
    const char* end = std::strchr(collected->msg, '\n');
    message.assign(collected->msg, end != nullptr ? static_cast<size_t>(end - collected->msg)
                                                  : std::strlen(collected->msg));
    line = collected->line;
    return true;
}

// Destroyed after the parser: frees the collected errors (and the tokens
// they hold) and lets go of the reference taken at creation.
struct diag_handle {
    fy_diag* diag;
    ~diag_handle() {
        if (diag != nullptr) {
            fy_diag_destroy(diag);
        }
    }
};

struct parser_handle {
    fy_parser* parser;
    ~parser_handle() {
        if (parser != nullptr) {
            fy_parser_destroy(parser);
        }
    }
};

struct token_iter_handle {
    fy_token_iter* iter;
    ~token_iter_handle() { fy_token_iter_destroy(iter); }
};

struct event_handle {
    fy_parser* parser;
    fy_event* event;
    ~event_handle() { fy_parser_event_free(parser, event); }
};

document_status replay_yaml(std::istream& in, document_sink& sink, long& error_line,
                            std::string& error) {
    kept_text text(in);
    reader events(text, sink);
    parser_messages messages;
    fy_diag_cfg diag_config;
    fy_diag_cfg_default(&diag_config);
    diag_config.fp = nullptr;
    diag_config.output_fn = keep_first_message;
    diag_config.user = &messages;
    diag_config.level = FYET_ERROR;
    diag_config.colorize = false;
    diag_config.show_source = false;
    diag_config.show_position = true;
    diag_config.show_type = true;
    diag_config.show_module = false;
    diag_handle diag{fy_diag_create(&diag_config)};
    messages.diag = diag.diag;
    fy_diag_set_collect_errors(diag.diag, true);
    fy_parse_cfg config{};
    config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DISABLE_MMAP_OPT);
    config.diag = diag.diag;
    parser_handle parser{diag.diag != nullptr ? fy_parser_create(&config) : nullptr};
    token_iter_handle pieces{fy_token_iter_create(nullptr)};
    if (parser.parser == nullptr || pieces.iter == nullptr ||
        fy_parser_set_input_callback(parser.parser, &text, kept_text::read) != 0) {
        error_line = 1;
        error = "cannot start the YAML parser";
        return document_status::bad_input;
    }
    std::string value;
    try {
        for (;;) {
            fy_event* next = fy_parser_parse(parser.parser);
            if (next == nullptr) {
                break;
            }
            event_handle held{parser.parser, next};
            const fy_mark* mark = fy_event_start_mark(next);
            place at{mark != nullptr ? mark->line + 1L : events.last_line(), 0};
            const auto locate = [&]() {
                if (mark == nullptr) {
                    // An empty value has no text: it stands where the last node did.
                    at.pos = text.last_offset();
                    return;
                }
                if (!text.offset_of(mark->line, mark->column, at.pos)) {
                    throw stop{at.line, "cannot find the place of a node in the document"};
                }
            };
            bool plain = false;
            bool null = false;
            switch (next->type) {
                case FYET_DOCUMENT_START: events.on_document_start(at); break;
                case FYET_MAPPING_START:
                    locate();
                    events.on_mapping_start(at);
                    break;
                case FYET_SEQUENCE_START:
                    locate();
                    events.on_sequence_start(at);
                    break;
                case FYET_MAPPING_END:
                case FYET_SEQUENCE_END: events.on_end(); break;
                case FYET_SCALAR:
                    locate();
                    scalar_of(next, pieces.iter, text, at, value, plain, null);
                    if (null) {
                        events.on_null(at);
                    } else {
                        events.on_scalar(at, plain, value);
                    }
                    break;
                case FYET_ALIAS:
                    locate();
                    events.on_alias(at);
                    break;
                default: break;
            }
        }
        if (text.too_large()) {
            throw stop{0, "larger than " + std::to_string(yaml_text_max_bytes) +
                              " bytes, the most a YAML recording may hold"};
        }
        long line = 0;
        std::string message;
        if (fy_parser_get_stream_error(parser.parser)) {
            if (!parser_error(messages, line, message) || line <= 0) {
                line = events.last_line();
                message = "bad YAML";
            }
            throw stop{line, "YAML: " + message};
        }
        if (!events.saw_document()) {
            throw stop{1, "not a libinput recording: the document is not a mapping"};
        }
        events.check_complete();
        if (text.bad_text()) {
            throw stop{text.bad_line(), text.bad_what()};
        }
    } catch (const stop& s) {
        if (s.message.empty()) {
            return document_status::write_failed;
        }
        // Once the parser has come to a bad byte, what it makes of the text
        // cut off before it is no fault of its own: the bad byte is.
        const bool bad_text = text.bad_text();
        error_line = bad_text ? text.bad_line() : s.line > 0 ? s.line : events.last_line();
        error = bad_text ? text.bad_what() : s.message;
        return document_status::bad_input;
    }
    text.read_to_end();
    return events.write_all() ? document_status::ok : document_status::write_failed;
}

}  // namespace

const document_form libinput_yaml_form = {nullptr, nullptr, nullptr, replay_yaml};

}  // namespace replay
