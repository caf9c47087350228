// libFuzzer target of the libinput record YAML reader and its write-back.
// Each event's value must have a text of its own in the document (two
// events sharing one text cannot both be written back), the document must
// come back byte for byte when nothing changed, and with every value
// changed it must read back as the same events with the new values.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/libinput_yaml.h"

namespace {

[[noreturn]] void fail(const char* what, size_t event) {
    std::fprintf(stderr, "%s (event %zu)\n", what, event);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const replay::document_form& form = replay::libinput_yaml_form;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<replay::document_event> events;
    std::vector<replay::document_device> devices;
    long error_line = 0;
    std::string error;
    if (!form.read_events(text, events, devices, error_line, error)) {
        if (error.empty()) {
            fail("a document was refused without a reason", 0);
        }
        return 0;
    }
    for (size_t i = 0; i < events.size(); ++i) {
        const replay::document_event& e = events[i];
        if (e.value_pos > text.size() || e.value_length > text.size() - e.value_pos ||
            e.value_length == 0) {
            fail("a value's place lies outside the document", i);
        }
    }
    std::vector<std::pair<size_t, size_t>> places;
    for (const replay::document_event& e : events) {
        places.emplace_back(e.value_pos, e.value_length);
    }
    std::sort(places.begin(), places.end());
    for (size_t i = 1; i < places.size(); ++i) {
        if (places[i].first < places[i - 1].first + places[i - 1].second) {
            fail("two events share the text of their value", i);
        }
    }
    std::vector<replay::value_change> none;
    if (form.write_changes(text, none) != text) {
        fail("the document changed with no value changed", 0);
    }
    std::vector<replay::value_change> changes;
    for (const replay::document_event& e : events) {
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(e.value) ^ 0x100u);
        changes.push_back({e.value_pos, e.value_length, value});
    }
    const std::string written = form.write_changes(text, changes);
    std::vector<replay::document_event> again;
    if (!form.read_events(written, again, devices, error_line, error)) {
        fail("the written document cannot be read back", 0);
    }
    if (again.size() != events.size()) {
        fail("the written document holds another number of events", again.size());
    }
    for (size_t i = 0; i < events.size(); ++i) {
        const replay::document_event& a = events[i];
        const replay::document_event& b = again[i];
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(a.value) ^ 0x100u);
        if (a.sec != b.sec || a.usec != b.usec || a.type != b.type || a.code != b.code ||
            b.value != value) {
            fail("the written document reads back as other events", i);
        }
    }
    return 0;
}
