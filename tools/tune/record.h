// A device record as the search handles it: the 17 integers of the record
// the touch driver returns (enable, pixel density in px/cm, three weight
// rows of four weights in whole percent, three speed thresholds in cm/s),
// the test the library's start-up applies to it, and its written forms.
#ifndef QUILLON_TUNE_RECORD_H
#define QUILLON_TUNE_RECORD_H

#include <array>
#include <cstdint>
#include <string>

#include "tuning/device_record.h"

namespace tune {

constexpr int record_fields = RECORD_FIELDS;
constexpr int weight_rows = RECORD_WEIGHT_ROWS;
constexpr int row_weights = RECORD_ROW_WEIGHTS;
constexpr int thresholds = RECORD_THRESHOLD_COUNT;

struct device_record {
    std::array<int32_t, record_fields> field{};

    int32_t& enable() { return field[RECORD_ENABLE]; }
    int32_t enable() const { return field[RECORD_ENABLE]; }
    int32_t& density() { return field[RECORD_DENSITY]; }
    int32_t density() const { return field[RECORD_DENSITY]; }
    // Weight j of row r, in percent.
    int32_t& weight(int r, int j) { return field[record_weight_at(r, j)]; }
    int32_t weight(int r, int j) const { return field[record_weight_at(r, j)]; }
    // Threshold k, in cm/s; the start-up compares them as unsigned numbers.
    int32_t& threshold(int k) { return field[record_threshold_at(k)]; }
    int32_t threshold(int k) const { return field[record_threshold_at(k)]; }

    bool operator==(const device_record& other) const { return field == other.field; }
    bool operator<(const device_record& other) const { return field < other.field; }
};

// The record quillon-replay uses when none is given.
device_record default_record();

// What the start-up takes from a record (tuning/device_record.h's rule).
bool row_accepted(const device_record& r, int row);
bool thresholds_accepted(const device_record& r);
// Everything is taken: enable 1, every row and the thresholds.
bool fully_accepted(const device_record& r);

// The 17 numbers on one line, as a params file holds them.
std::string params_text(const device_record& r);

// The same tables as a tuning line of a recording: thresholds and weight
// rows for setQuillonPara(3, 4), each weight written as the exact decimal of
// percent / 100, which reads back as the single-precision weight the
// start-up computes from the percentage.
std::string para_line(const device_record& r);

// "0.25" for 25, "1" for 100, "-0.5" for -50.
std::string percent_as_fraction(int32_t percent);

}  // namespace tune

#endif
