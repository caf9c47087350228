// The textbook filters set beside the library, behind one interface: each
// filter is one file that defines its name, its parameters with their
// defaults and its per-axis step, and has one entry in the table of
// filters.cpp, where the workbench (--reference) picks it by name.
#ifndef QUILLON_REFERENCE_FILTER_H
#define QUILLON_REFERENCE_FILTER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace reference {

struct parameter {
    const char* name;  // in words, as the filter's description names it
    double default_value;
};

// One axis of a filter, fed each position as it is measured.
class axis {
public:
    virtual ~axis() = default;
    // Back to the state before the first sample (a new stroke).
    virtual void reset() = 0;
    // The output for `value` measured at `time_us` microseconds.
    virtual double step(double value, int64_t time_us) = 0;
};

struct filter {
    const char* name;  // as --reference takes it: "one-euro"
    const parameter* parameters;
    size_t parameter_count;
    // The parameter that says how many milliseconds ahead the output is
    // carried; -1 for a filter that does not predict.
    int latency_parameter;
    // `values` holds parameter_count numbers, none negative: false with a
    // message when the filter cannot take them.
    bool (*check)(const double* values, std::string& error);
    // The filter with its values in words, for the report's legend.
    std::string (*describe)(const double* values);
    std::unique_ptr<axis> (*make_axis)(const double* values);
};

// The filter of that name, or null.
const filter* find_filter(std::string_view name);

// The filters' names for a message: "one-euro, kalman or linear".
std::string filter_names();

// A number as the labels and descriptions write it (%g).
std::string number_text(double v);

}  // namespace reference

#endif
