/*
 * Splits the input at newlines and puts each event line the form accepts through a round trip.
 * Written with its own value the line must keep its bytes, and written with another value it must
 * read back as the same event carrying that value. A refusal passes if it gives a reason; a broken
 * rule aborts the process, which libFuzzer records as a crash.
 */
#include "line_form_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "forms/line_reader.h"
#include "forms/numbers.h"

namespace fuzz {
namespace {

[[noreturn]] void fail(const char* what, std::string_view line, const std::string& detail) {
    std::fprintf(stderr, "%s\n  line: %s\n  %s\n", what, replay::quoted(line).c_str(),
                 detail.c_str());
    std::abort();
}

// Leaves out the value, which the caller compares itself, and the token's offset and length, which
// may differ once another value is written.
bool same_event(const replay::event_line& a, const replay::event_line& b) {
    return a.sec == b.sec && a.usec == b.usec && a.type == b.type && a.code == b.code;
}

void check_line(const replay::line_form& form, std::string_view line) {
    if (form.classify(line) != replay::line_role::event) {
        return;
    }
    replay::event_line event{};
    std::string error;
    if (!form.read_event(line, event, error)) {
        if (error.empty()) {
            fail("a line was refused without a reason", line, "");
        }
        return;
    }
    // The offset is tested first so that the unsigned subtraction cannot wrap. In a 10-byte line,
    // offset 8 leaves 2 bytes, so length 3 fails.
    if (event.value_offset > line.size() || event.value_length > line.size() - event.value_offset ||
        event.value_length == 0) {
        fail("the value token lies outside its line", line,
             std::to_string(event.value_offset) + "+" + std::to_string(event.value_length));
    }
    std::string out;
    form.write_event(line, event, event.value, out);
    if (out != line) {
        fail("writing the event back unchanged changed the line", line, replay::quoted(out));
    }
    // clang-format off
    const int32_t others[] = {static_cast<int32_t>(static_cast<uint32_t>(event.value) + 1u), 0, 1,
                              -1, INT32_MIN, INT32_MAX, 0x1a9};
    // clang-format on
    for (int32_t new_value : others) {
        if (new_value == event.value) {
            continue;
        }
        // The string still holds the previous result, so write_event has to replace its contents,
        // not append.
        form.write_event(line, event, new_value, out);
        if (form.write_value_in_place != nullptr) {
            // Written over a copy: what write_event wrote, or the copy untouched.
            std::string copy(line);
            const bool in_place = form.write_value_in_place(&copy[0], event, new_value);
            // The copy keeps the line's length, so a true return passes only if the rewritten line
            // is equally long.
            if (copy != (in_place ? out : std::string(line))) {
                fail(in_place ? "the value written in place differs from the line written"
                              : "a line not written in place was changed",
                     line, replay::quoted(copy) + " beside " + replay::quoted(out));
            }
        }
        if (out.size() > replay::line_reader::max_line + 16) {
            continue;  // a line that no longer fits the reader is not read back
        }
        replay::event_line again{};
        if (!form.read_event(out, again, error)) {
            fail("a written line cannot be read back", line, replay::quoted(out) + ": " + error);
        }
        if (!same_event(event, again) || again.value != new_value) {
            fail("a written line reads back as another event", line,
                 replay::quoted(out) + " for value " + std::to_string(new_value) + " reads " +
                     std::to_string(again.value));
        }
    }
}

}  // namespace

void check_line_form(const replay::line_form& form, const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(begin, end - begin);
        if (line.size() <= replay::line_reader::max_line) {
            check_line(form, line);
        }
        // Steps over the newline. For "ab\ncd" begin goes 0, 3, 6, and 6 is past the size of 5,
        // which ends the loop.
        begin = end + 1;
    }
}

}  // namespace fuzz
