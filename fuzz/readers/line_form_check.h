// What every line-based recording form promises, checked on each line of a
// fuzzer input: reading a line never fails badly, an event's value token
// lies inside its line, writing the event back with its own value gives the
// line unchanged, and writing another value gives a line that reads back as
// the same event with the new value.
#ifndef QUILLON_FUZZ_LINE_FORM_CHECK_H
#define QUILLON_FUZZ_LINE_FORM_CHECK_H

#include <cstddef>
#include <cstdint>

#include "forms/line_form.h"

namespace fuzz {

// Splits the input at line feeds, as the replay's line reader does, and
// checks every line with `form`; aborts with a message on a broken promise.
void check_line_form(const replay::line_form& form, const uint8_t* data, size_t size);

}  // namespace fuzz

#endif
