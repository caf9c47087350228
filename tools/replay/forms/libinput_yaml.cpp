// libinput record YAML read with yaml-cpp's event parser: the document is
// read as a stream of parser events and never built in memory. Where the
// parser stands in the document tells each node's part (the devices: list,
// a device, its events: list, an entry, its evdev: list, an event, its
// fields). The text is kept from the last place that cannot change on, and
// written out in pieces.
//
// Where the number of digits of a changed value differs, the blanks before
// the value give or take the difference, so that the columns stay aligned.
#include "libinput_yaml.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <climits>
#include <string>
#include <unordered_set>
#include <vector>

#include "numbers.h"

namespace replay {
namespace {

// The limits of what is read; each refusal names the line.
constexpr size_t max_depth = 64;                  // nested collections
constexpr size_t max_keys = 10000;                // keys of one mapping
constexpr unsigned long long max_bytes = INT_MAX;  // the parser's positions are int

// The replay stops at once with the line and the message.
struct stop {
    long line;
    std::string message;
};

// A value the library changed, at its event's place.
struct value_change {
    size_t pos;
    size_t length;
    int32_t value;
};

bool is_pad(char c) { return c == ' '; }

// `text` (the document from `base` on) with each change written in.
std::string spliced(const std::string& text, size_t base, const std::vector<value_change>& changes) {
    std::string out;
    out.reserve(text.size() + changes.size());
    size_t copied = 0;
    for (const value_change& change : changes) {
        const size_t pos = change.pos - base;
        size_t begin = pos;
        std::string text_in = std::to_string(change.value);
        if (text_in.size() > change.length) {
            // Take the extra width from the padding before the value, but
            // keep one blank after a comma.
            size_t pad = 0;
            while (begin - pad > copied && is_pad(text[begin - pad - 1])) {
                ++pad;
            }
            const bool after_comma = begin - pad > 0 && text[begin - pad - 1] == ',';
            const size_t usable = pad > 0 && after_comma ? pad - 1 : pad;
            begin -= std::min(usable, text_in.size() - change.length);
        } else if (text_in.size() < change.length) {
            text_in.insert(0, change.length - text_in.size(), ' ');
        }
        out.append(text, copied, begin - copied);
        out += text_in;
        copied = pos + change.length;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// The document's bytes as the parser reads them, kept from `base()` on
// until they are written out.
class kept_text : public std::streambuf {
public:
    explicit kept_text(std::istream& in) : in_(in) {}

    size_t base() const { return base_; }
    const std::string& text() const { return text_; }
    unsigned long long read_so_far() const { return base_ + text_.size(); }
    bool too_large() const { return too_large_; }
    // Forgets what lies before `pos`.
    void drop_before(size_t pos) {
        text_.erase(0, pos - base_);
        base_ = pos;
        // The get area points into chunk_, which stays.
    }
    // Reads the rest of the stream into the kept text.
    void read_to_end() {
        while (underflow() != traits_type::eof()) {
            setg(chunk_, egptr(), egptr());
        }
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        in_.read(chunk_, sizeof chunk_);
        const std::streamsize got = in_.gcount();
        if (got <= 0) {
            return traits_type::eof();
        }
        if (read_so_far() + static_cast<unsigned long long>(got) > max_bytes) {
            too_large_ = true;
            return traits_type::eof();
        }
        text_.append(chunk_, static_cast<size_t>(got));
        setg(chunk_, chunk_, chunk_ + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::istream& in_;
    char chunk_[16 * 1024];
    std::string text_;
    size_t base_ = 0;
    bool too_large_ = false;
};

// What a node is to the replay.
enum class role {
    root,
    devices,      // the devices: list
    device,       // one of its entries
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
    int pos = 0;
};

class reader : public YAML::EventHandler {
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

    void OnDocumentStart(const YAML::Mark& mark) override {
        if (++documents_ > 1) {
            throw stop{mark.line + 1L,
                       "a second YAML document; a libinput recording is one document"};
        }
    }
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t) override { leaf(mark, false, ""); }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override {
        if (is_key() || reading_role() == role::other) {
            leaf(mark, false, "");
            return;
        }
        throw stop{mark.line + 1L,
                   "an alias in the devices: list; each event must stand where it is "
                   "written back, so aliases are refused there"};
    }
    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t,
                  const std::string& value) override {
        if (is_key()) {
            if (value == "<<" && (tag == "?" || tag == "tag:yaml.org,2002:merge")) {
                throw stop{mark.line + 1L, "a merge key '<<'; merge keys are refused"};
            }
            level& map = stack_.back();
            if (map.keys.size() == max_keys) {
                throw stop{mark.line + 1L, "a mapping with more than " +
                                               std::to_string(max_keys) + " keys"};
            }
            if (!map.keys.insert(value).second) {
                throw stop{mark.line + 1L, "duplicate key " + quoted(value)};
            }
        }
        leaf(mark, true, value);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {
        open(mark, false);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {
        open(mark, true);
    }
    void OnMapEnd() override { close(); }

private:
    struct level {
        bool map = false;
        role part = role::other;
        long line = 0;
        bool want_key = true;       // a mapping: the next node is a key
        bool key_scalar = false;    // the current key is a scalar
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
        const auto keyed = [&](const char* name) { return parent.key_scalar && parent.key == name; };
        switch (parent.part) {
            case role::root: return keyed("devices") ? role::devices : role::other;
            case role::devices: return role::device;
            case role::device: return keyed("events") ? role::events : role::other;
            case role::events: return role::entry;
            case role::entry: return keyed("evdev") ? role::frame : role::other;
            case role::frame: return role::event;
            case role::event: return role::field;
            case role::field:
            case role::other: break;
        }
        return role::other;
    }

    // Before each node outside an event, the text before it is final.
    void mark_final(const YAML::Mark& mark) {
        last_line_ = mark.line + 1L;
        if (mark.pos >= 0 && in_event_ == 0 && static_cast<size_t>(mark.pos) >= text_.base() &&
            static_cast<size_t>(mark.pos) - text_.base() >= 64 * 1024) {
            if (!write_up_to(static_cast<size_t>(mark.pos))) {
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

    void leaf(const YAML::Mark& mark, bool scalar, const std::string& value) {
        mark_final(mark);
        if (is_key()) {
            stack_.back().key_scalar = scalar;
            stack_.back().key = scalar ? value : std::string();
            done_with_node();
            return;
        }
        const long line = mark.line + 1L;
        switch (reading_role()) {
            case role::root:
                throw stop{1, "not a libinput recording: the document is not a mapping"};
            case role::devices:
                throw stop{1, "not a libinput recording: no devices: list"};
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
            case role::event:
                throw stop{line, "an evdev event is [SEC, USEC, TYPE, CODE, VALUE]"};
            case role::field:
                add_field(scalar, value, mark.pos);
                break;
            case role::device:
            case role::entry:
            case role::other:
                break;
        }
        done_with_node();
    }

    void open(const YAML::Mark& mark, bool map) {
        mark_final(mark);
        const long line = mark.line + 1L;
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
                add_field(false, "", mark.pos);
                part = role::other;
                break;
            case role::other:
                break;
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
        done_with_node();
    }

    void add_field(bool scalar, const std::string& value, int pos) {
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
                                 ": want a decimal integer from " + std::to_string(low) +
                                 " to " + std::to_string(high)};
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
        // The value's text: where the parser marks the scalar, past a quote
        // when it is quoted.
        const field_text& v = fields_[4];
        size_t pos = v.pos < 0 ? 0 : static_cast<size_t>(v.pos);
        const std::string& kept = text_.text();
        const size_t base = text_.base();
        if (v.pos < 0 || pos < base || pos - base >= kept.size()) {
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
    int in_event_ = 0;
    int documents_ = 0;
    long last_line_ = 1;
    bool saw_devices_ = false;
};

document_status replay_yaml(std::istream& in, document_sink& sink, long& error_line,
                            std::string& error) {
    kept_text text(in);
    std::istream stream(&text);
    reader events(text, sink);
    try {
        YAML::Parser parser(stream);
        while (parser.HandleNextDocument(events)) {
        }
        if (text.too_large()) {
            throw stop{0, "larger than " + std::to_string(max_bytes) +
                              " bytes, the most a YAML recording may hold"};
        }
        if (!events.saw_document()) {
            throw stop{1, "not a libinput recording: the document is not a mapping"};
        }
        events.check_complete();
    } catch (const stop& s) {
        if (s.message.empty()) {
            return document_status::write_failed;
        }
        error_line = s.line > 0 ? s.line : events.last_line();
        error = s.message;
        return document_status::bad_input;
    } catch (const YAML::Exception& e) {
        error_line = e.mark.is_null() ? events.last_line() : static_cast<long>(e.mark.line) + 1;
        error = "YAML: " + e.msg;
        if (text.too_large()) {
            error = "larger than " + std::to_string(max_bytes) +
                    " bytes, the most a YAML recording may hold";
        }
        return document_status::bad_input;
    }
    text.read_to_end();
    return events.write_all() ? document_status::ok : document_status::write_failed;
}

}  // namespace

const document_form libinput_yaml_form = {nullptr, replay_yaml};

}  // namespace replay
