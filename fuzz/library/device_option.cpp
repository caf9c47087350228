/*
 * Turns an option's text into one call on the host touch driver: a mode, or a complete record of
 * fields. The fixed words are matched first, then the two prefixes, whose record is parsed from
 * the text or drawn from a seed. Refused text fills the error and leaves the driver untouched.
 */
#include "device_option.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "quillon_host/touch_driver.h"
#include "tuning/device_record.h"

namespace fuzz {
namespace {

constexpr int TOUCH_RECORD_FIELDS = RECORD_FIELDS;

bool parse_fields(const char* text, int32_t fields[TOUCH_RECORD_FIELDS]) {
    for (int i = 0; i < TOUCH_RECORD_FIELDS; ++i) {
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        // A number too long even for long long comes back as LLONG_MAX or LLONG_MIN, so this range
        // test refuses it without errno.
        if (end == text || value < INT32_MIN || value > INT32_MAX) {
            return false;
        }
        fields[i] = static_cast<int32_t>(value);
        const char expected = i + 1 < TOUCH_RECORD_FIELDS ? ',' : '\0';
        if (*end != expected) {
            return false;
        }
        // After the last field this points past the terminator, but the loop ends before reading
        // there.
        text = end + 1;
    }
    return true;
}

// A record from a seed: each part of the record is usually one the start-up
// takes, sometimes one it refuses, so that a seed both reaches the filter
// and the start-up's refusals.
void seeded_fields(unsigned long seed, int32_t fields[TOUCH_RECORD_FIELDS]) {
    std::mt19937 draw(static_cast<std::mt19937::result_type>(seed));
    const auto below = [&draw](uint32_t n) { return static_cast<int32_t>(draw() % n); };
    std::memcpy(fields, quillon_host::default_touch_record, sizeof(int32_t) * TOUCH_RECORD_FIELDS);
    fields[RECORD_ENABLE] = below(8) == 0 ? below(3) * 2 : 1;
    const int32_t densities[] = {146, 1, 40, 400, 1000, 5000, 40000, 0, -146};
    fields[RECORD_DENSITY] = densities[below(sizeof densities / sizeof densities[0])];
    static_assert(RECORD_ROW_WEIGHTS == 4, "three weights drawn, the fourth makes up the row");
    for (int row = 0; row < RECORD_WEIGHT_ROWS; ++row) {
        int32_t* w = &fields[record_weight_at(row, 0)];
        int32_t left = 100;
        for (int j = 0; j < 3; ++j) {
            // A free draw of -20 to 40 can overshoot what is left: 50, 40, 30 leaves -20. The
            // bounded draw then becomes below(1), so its modulus can't reach zero.
            w[j] = below(4) == 0 ? below(61) - 20
                                 : below(static_cast<uint32_t>(left < 0 ? 1 : left + 1));
            left -= w[j];
        }
        // After 50, 40, 30 this is -20 and the row sums to 100, or -19 and 101.
        w[3] = below(6) == 0 ? left + 1 : left;
    }
    static_assert(RECORD_THRESHOLD_COUNT == 3, "three thresholds drawn");
    int32_t* v = &fields[RECORD_THRESHOLDS];
    v[0] = below(40);
    // May equal v[0], when the draw is 0.
    v[1] = v[0] + below(60);
    // With v[1] at 30 and a draw of 10, the -40 case gives 0, a falling threshold.
    v[2] = v[1] + below(80) + (below(6) == 0 ? -40 : 1);
}

}  // namespace

bool install_device_option(const char* option, std::string& error) {
    const std::string text = option == nullptr ? "default" : option;
    int32_t fields[TOUCH_RECORD_FIELDS];
    if (text == "default") {
        quillon_host::touch_set_record(quillon_host::default_touch_record);
    } else if (text == "absent") {
        quillon_host::touch_set_mode(quillon_host::touch_mode::absent);
    } else if (text == "ioctl-error") {
        quillon_host::touch_set_mode(quillon_host::touch_mode::ioctl_error);
    } else if (text.compare(0, 7, "record:") == 0 && parse_fields(text.c_str() + 7, fields)) {
        quillon_host::touch_set_record(fields);
    } else if (text.compare(0, 5, "seed:") == 0 && text.size() > 5) {
        char* end = nullptr;
        const unsigned long seed = std::strtoul(text.c_str() + 5, &end, 10);
        // Also catches text without digits, where strtoul leaves end at its start.
        if (*end != '\0') {
            error = "QUILLON_FUZZ_DEVICE: bad seed '" + text + "'";
            return false;
        }
        seeded_fields(seed, fields);
        quillon_host::touch_set_record(fields);
    } else {
        error =
            "QUILLON_FUZZ_DEVICE: want default, absent, ioctl-error, record:F0,...,F16 or "
            "seed:N, not '" +
            text + "'";
        return false;
    }
    return true;
}

}  // namespace fuzz
