// libinput record YAML read with yaml-cpp. Where the number of digits of a
// changed value differs, the blanks before the value give or take the
// difference, so that the columns stay aligned.
#include "libinput_yaml.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <string>
#include <vector>

#include "numbers.h"

namespace replay {
namespace {

// yaml-cpp counts lines from 0, the error messages from 1.
long line_of(const YAML::Node& node) { return static_cast<long>(node.Mark().line) + 1; }

// The range is inclusive and compared in 64 bits, so the full 32-bit range can be given as bounds.
// With 0 to 999999 for microseconds, 1000000 is refused. The scalar test comes first because a
// list or mapping has no text to parse.
bool read_number(const YAML::Node& node, const char* what, int64_t low, int64_t high,
                 int32_t& value, std::string& error) {
    if (!node.IsScalar() || parse_int32(node.Scalar(), value) != number_status::ok ||
        value < low || value > high) {
        error = std::string("bad ") + what + " " +
                (node.IsScalar() ? quoted(node.Scalar()) : std::string("(not a number)")) +
                ": want a decimal integer from " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
    }
    return true;
}

// The value's text in the document: where yaml-cpp marks the scalar, past
// a quote when it is quoted.
bool locate(const std::string& text, const YAML::Node& node, size_t& pos, size_t& length) {
    const int mark = node.Mark().pos;
    if (mark < 0) {
        return false;
    }
    pos = static_cast<size_t>(mark);
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        ++pos;
    }
    length = node.Scalar().size();
    // The scalar is the decoded text, which can differ from what stands in the document, for
    // example when a quoted value uses escapes. Comparing them ensures that a later splice
    // replaces exactly these characters.
    return text.compare(pos, length, node.Scalar()) == 0;
}

bool collect(const std::string& text, const YAML::Node& document, std::vector<document_event>& events,
             std::vector<document_device>& found, long& error_line, std::string& error) {
    // Faults of the document as a whole are reported on its first line; the checks below set a
    // closer line before they fail.
    error_line = 1;
    if (!document.IsMap()) {
        error = "not a libinput recording: the document is not a mapping";
        return false;
    }
    const YAML::Node devices = document["devices"];
    if (!devices.IsDefined() || !devices.IsSequence()) {
        error = "not a libinput recording: no devices: list";
        return false;
    }
    for (const YAML::Node& device : devices) {
        if (!device.IsMap()) {
            continue;
        }
        document_device described;
        const YAML::Node node = device["node"];
        // IsDefined has to come first: on the node of a missing key yaml-cpp throws when its kind
        // is asked for. A missing node or name leaves the string empty.
        if (node.IsDefined() && node.IsScalar()) {
            described.node = node.Scalar();
        }
        const YAML::Node evdev = device["evdev"];
        if (evdev.IsDefined() && evdev.IsMap() && evdev["name"].IsDefined() &&
            evdev["name"].IsScalar()) {
            described.name = evdev["name"].Scalar();
        }
        // Added before its events are looked at, so a device without events still takes an index.
        // Entries that are not mappings were skipped above and take none.
        found.push_back(described);
        const YAML::Node list = device["events"];
        if (!list.IsDefined() || list.IsNull()) {
            continue;
        }
        if (!list.IsSequence()) {
            error_line = line_of(list);
            error = "events: is not a list";
            return false;
        }
        for (const YAML::Node& entry : list) {
            if (!entry.IsMap()) {
                continue;
            }
            const YAML::Node frame = entry["evdev"];
            // Entries without an evdev list hold no kernel events and are passed over.
            if (!frame.IsDefined() || frame.IsNull()) {
                continue;
            }
            if (!frame.IsSequence()) {
                error_line = line_of(frame);
                error = "evdev: is not a list of events";
                return false;
            }
            for (const YAML::Node& e : frame) {
                // Set ahead of the checks, so that any failure below names this event's line.
                error_line = line_of(e);
                if (!e.IsSequence() || e.size() != 5) {
                    error = "an evdev event is [SEC, USEC, TYPE, CODE, VALUE]";
                    return false;
                }
                document_event ev;
                int32_t type = 0;
                int32_t code = 0;
                // The first bad field ends the chain and leaves its message in error. The limit of
                // 0xFFFF on type and code is what keeps the 16-bit casts below from losing bits.
                if (!read_number(e[0], "seconds", 0, INT32_MAX, ev.sec, error) ||
                    !read_number(e[1], "microseconds", 0, 999999, ev.usec, error) ||
                    !read_number(e[2], "type", 0, 0xFFFF, type, error) ||
                    !read_number(e[3], "code", 0, 0xFFFF, code, error) ||
                    !read_number(e[4], "value", INT32_MIN, INT32_MAX, ev.value, error)) {
                    return false;
                }
                ev.type = static_cast<uint16_t>(type);
                ev.code = static_cast<uint16_t>(code);
                if (!locate(text, e[4], ev.value_pos, ev.value_length)) {
                    error = "cannot find the value's text in the document";
                    return false;
                }
                ev.device = found.size() - 1;
                // Events are gathered in document order, one device's whole list after another's;
                // they are not merged by time.
                events.push_back(ev);
            }
        }
    }
    return true;
}

bool is_pad(char c) { return c == ' '; }

// Copies the text from front to back and puts in the new values on the way, which needs the
// changes sorted by position and not overlapping. In ",   99" changed to 100, one of the three
// blanks is given up and the result ",  100" is as wide as before. With a single blank after the
// comma nothing can be taken, and the line grows by one.
std::string spliced(const std::string& text, std::vector<value_change>& changes) {
    std::sort(changes.begin(), changes.end(),
              [](const value_change& a, const value_change& b) { return a.pos < b.pos; });
    std::string out;
    out.reserve(text.size() + changes.size());
    size_t copied = 0;
    for (const value_change& change : changes) {
        size_t begin = change.pos;
        std::string text_in = std::to_string(change.value);
        if (text_in.size() > change.length) {
            // Take the extra width from the padding before the value, but
            // keep one blank after a comma.
            size_t pad = 0;
            // The search stops at copied, so it cannot reach back into text that has already been
            // written out.
            while (begin - pad > copied && is_pad(text[begin - pad - 1])) {
                ++pad;
            }
            const bool after_comma = begin - pad > 0 && text[begin - pad - 1] == ',';
            const size_t usable = pad > 0 && after_comma ? pad - 1 : pad;
            begin -= std::min(usable, text_in.size() - change.length);
        } else if (text_in.size() < change.length) {
            // A shorter number is filled up with blanks on the left: 100 changed to 99 is written
            // as " 99".
            text_in.insert(0, change.length - text_in.size(), ' ');
        }
        out.append(text, copied, begin - copied);
        out += text_in;
        // Continues after the old value, whose own text is thereby dropped.
        copied = change.pos + change.length;
    }
    // The rest of the document; with no changes this is the whole text, unaltered.
    out.append(text, copied, std::string::npos);
    return out;
}

bool read_events(const std::string& text, std::vector<document_event>& events,
                 std::vector<document_device>& devices, long& error_line, std::string& error) {
    // Reading the nodes can throw as well as loading, so both stand inside the try. After a
    // failure, events and devices may hold what was read up to that point.
    try {
        const YAML::Node document = YAML::Load(text);
        return collect(text, document, events, devices, error_line, error);
    } catch (const YAML::Exception& e) {
        error_line = static_cast<long>(e.mark.line) + 1;
        error = "YAML: " + e.msg;
        return false;
    }
}

}  // namespace

// The null first member says that this build can read the form.
const document_form libinput_yaml_form = {nullptr, read_events, spliced};

}  // namespace replay
