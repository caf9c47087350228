// Reading numbers out of text tokens: decimal 32-bit integers, hexadecimal
// fields of a given width and single-precision floats. Each reader takes
// the whole token or nothing. And how a token that cannot be read is shown
// in the one-line message that says so.
#ifndef QUILLON_REPLAY_NUMBERS_H
#define QUILLON_REPLAY_NUMBERS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace replay {

enum class number_status { ok, not_a_number, out_of_range };

// Optional sign and decimal digits, within int32.
number_status parse_int32(std::string_view text, int32_t& value);

// Hexadecimal digits only, no prefix; after leading zeros at most
// max_bits / 4 digits may remain.
number_status parse_hex(std::string_view text, unsigned max_bits, uint32_t& value);
bool all_hex_digits(std::string_view text);

// A decimal float ("0.25", "-1e-3") or nan, inf, -inf (also "+inf",
// "-nan", "infinity", any letter case), rounded once to single precision.
// A finite number beyond the float range is out of range; one too small
// for a float becomes the nearest float.
number_status parse_float(std::string_view text, float& value);

// The text in single quotes, bytes outside printable ASCII written as \xNN
// so that the message stays on one line; long text is cut with "...".
std::string quoted(std::string_view text);

}  // namespace replay

#endif
