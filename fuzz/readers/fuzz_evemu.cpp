// libFuzzer target of the evemu-record reader and writer.
#include <cstddef>
#include <cstdint>

#include "forms/evemu.h"
#include "line_form_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::check_line_form(replay::evemu_form, data, size);
    return 0;
}
