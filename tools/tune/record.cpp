/*
 * Fills, tests and prints device records. The acceptance tests pass pointers into the record's
 * flat field array to the shared rule functions, and fully_accepted joins them. params_text writes
 * the fields in their stored order, while para_line writes only thresholds and weights, the latter
 * through percent_as_fraction.
 */
#include "tune/record.h"

#include <cstdlib>

#include "quillon_host/touch_driver.h"

namespace tune {

static_assert(record_fields == quillon_host::TOUCH_RECORD_FIELDS, "one device record");

device_record default_record() {
    device_record r;
    for (int i = 0; i < record_fields; ++i) {
        r.field[i] = quillon_host::default_touch_record[i];
    }
    return r;
}

bool row_accepted(const device_record& r, int row) {
    return weight_row_accepted(&r.field[record_weight_at(row, 0)]);
}

bool thresholds_accepted(const device_record& r) {
    // The leading :: picks the global rule over this namespace's function of the same name, which
    // takes a whole record.
    return ::thresholds_accepted(&r.field[RECORD_THRESHOLDS]);
}

bool fully_accepted(const device_record& r) {
    if (!record_enables(r.enable()) || !thresholds_accepted(r)) {
        return false;
    }
    for (int row = 0; row < weight_rows; ++row) {
        if (!row_accepted(r, row)) {
            return false;
        }
    }
    return true;
}

std::string params_text(const device_record& r) {
    std::string text;
    for (int i = 0; i < record_fields; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += std::to_string(r.field[i]);
    }
    return text;
}

std::string percent_as_fraction(int32_t percent) {
    // Widened before negating, since the least 32-bit value has no positive counterpart in 32
    // bits.
    const int64_t p = percent;
    const uint64_t size = static_cast<uint64_t>(p < 0 ? -p : p);
    std::string text = p < 0 ? "-" : "";
    text += std::to_string(size / 100);
    const unsigned rest = static_cast<unsigned>(size % 100);
    // The tens digit is written even when it is 0, and a trailing zero is dropped: 5 gives 0.05,
    // 50 gives 0.5 and 125 gives 1.25.
    if (rest != 0) {
        text += '.';
        text += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0) {
            text += static_cast<char>('0' + rest % 10);
        }
    }
    return text;
}

std::string para_line(const device_record& r) {
    std::string line = "#! setQuillonPara 3 4 ";
    for (int k = 0; k < thresholds; ++k) {
        line += (k > 0 ? "," : "") + std::to_string(r.threshold(k));
    }
    line += ' ';
    for (int row = 0; row < weight_rows; ++row) {
        for (int j = 0; j < row_weights; ++j) {
            line += (row > 0 || j > 0 ? "," : "") + percent_as_fraction(r.weight(row, j));
        }
    }
    return line;
}

}  // namespace tune
