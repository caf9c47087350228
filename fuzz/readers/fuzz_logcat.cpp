// libFuzzer target of the logcat capture reader and its write-back. A
// capture the reader takes must place every shown value inside the text,
// no two values in one text, and come back byte for byte when nothing
// changed; with every shown value changed, the text between the values
// must stay as it was. A refusal names a line of the capture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "forms/logcat.h"

namespace {

[[noreturn]] void fail(const char* what, size_t event) {
    std::fprintf(stderr, "%s (event %zu)\n", what, event);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const replay::document_form& form = replay::logcat_form;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<replay::document_event> events;
    std::vector<replay::document_device> devices;
    long error_line = 0;
    std::string error;
    if (!form.read_events(text, events, devices, error_line, error)) {
        const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (error.empty() || error_line < 1 || error_line > lines) {
            std::fprintf(stderr, "a capture was refused at line %ld of %ld: '%s'\n", error_line,
                         lines, error.c_str());
            std::abort();
        }
        return 0;
    }
    std::vector<std::pair<size_t, size_t>> places;
    std::vector<replay::value_change> changes;
    for (size_t i = 0; i < events.size(); ++i) {
        const replay::document_event& e = events[i];
        if (e.is_call || e.value_length == 0) {
            continue;  // a call, or an event the capture does not show
        }
        if (e.value_pos > text.size() || e.value_length > text.size() - e.value_pos) {
            fail("a value's place lies outside the capture", i);
        }
        places.emplace_back(e.value_pos, e.value_length);
        changes.push_back({e.value_pos, e.value_length,
                           static_cast<int32_t>(static_cast<uint32_t>(e.value) ^ 0x100u)});
    }
    std::sort(places.begin(), places.end());
    for (size_t i = 1; i < places.size(); ++i) {
        if (places[i].first < places[i - 1].first + places[i - 1].second) {
            fail("two events share the text of their value", i);
        }
    }
    std::vector<replay::value_change> none;
    if (form.write_changes(text, none) != text) {
        fail("the capture changed with no value changed", 0);
    }
    // Between the values, the written capture is the capture.
    const std::string written = form.write_changes(text, changes);
    size_t in = 0;
    size_t out = 0;
    for (const replay::value_change& c : changes) {
        const size_t between = c.pos - in;
        if (written.compare(out, between, text, in, between) != 0) {
            fail("the text between two values changed", 0);
        }
        out += between + std::to_string(c.value).size();
        in = c.pos + c.length;
    }
    if (written.compare(out, std::string::npos, text, in, std::string::npos) != 0) {
        fail("the text after the last value changed", 0);
    }
    return 0;
}
