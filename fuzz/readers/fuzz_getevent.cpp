// libFuzzer target of the getevent reader and writer, and of the rule that
// tells a recording's form from its first lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "forms/getevent.h"
#include "forms/recording_form.h"
#include "line_form_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    replay::detect_form(text, false);
    replay::detect_form(text, true);
    fuzz::check_line_form(replay::getevent_form, data, size);
    return 0;
}
