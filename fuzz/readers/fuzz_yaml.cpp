// libFuzzer target of the streamed libinput record YAML reader and its
// write-back. A document the reader takes must come back byte for byte
// when no value changes, and with every value changed it must read back as
// the same events with the new values. A document it refuses has a reason,
// and what was written before the refusal is the document's beginning.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "forms/libinput_yaml.h"

namespace {

[[noreturn]] void fail(const char* what, size_t event) {
    std::fprintf(stderr, "%s (event %zu)\n", what, event);
    std::abort();
}

int32_t changed(int32_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) ^ 0x100u);
}

// Keeps the events and the written text of one replay; writes back each
// value unchanged or changed.
class keeping_sink : public replay::document_sink {
public:
    explicit keeping_sink(bool change) : change_(change) {}
    int32_t on_event(const replay::document_event& event) override {
        events.push_back(event);
        return change_ ? changed(event.value) : event.value;
    }
    bool write(std::string_view text) override {
        written.append(text.data(), text.size());
        return true;
    }

    std::vector<replay::document_event> events;
    std::string written;

private:
    bool change_;
};

replay::document_status replay_text(const std::string& text, keeping_sink& sink,
                                    std::string& error) {
    std::istringstream in(text);
    long error_line = 0;
    const replay::document_status status =
        replay::libinput_yaml_form.replay(in, sink, error_line, error);
    if (status == replay::document_status::bad_input && (error.empty() || error_line < 1)) {
        std::fprintf(stderr, "refused at line %ld without a reason: '%s'\n", error_line,
                     error.c_str());
        std::abort();
    }
    if (status == replay::document_status::write_failed) {
        fail("a write failed although every write succeeds", 0);
    }
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    keeping_sink same(false);
    if (replay_text(text, same, error) != replay::document_status::ok) {
        if (text.compare(0, same.written.size(), same.written) != 0) {
            fail("what was written before the refusal is not the document's beginning", 0);
        }
        return 0;
    }
    if (same.written != text) {
        fail("the document changed with no value changed", 0);
    }
    keeping_sink changing(true);
    if (replay_text(text, changing, error) != replay::document_status::ok) {
        fail("a second replay of the document was refused", 0);
    }
    keeping_sink again(false);
    if (replay_text(changing.written, again, error) != replay::document_status::ok) {
        fail("the written document cannot be read back", 0);
    }
    if (again.events.size() != same.events.size()) {
        fail("the written document holds another number of events", again.events.size());
    }
    for (size_t i = 0; i < same.events.size(); ++i) {
        const replay::document_event& a = same.events[i];
        const replay::document_event& b = again.events[i];
        if (a.sec != b.sec || a.usec != b.usec || a.type != b.type || a.code != b.code ||
            b.value != changed(a.value)) {
            fail("the written document reads back as other events", i);
        }
    }
    return 0;
}
