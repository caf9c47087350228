// Linear extrapolation: each output is the measured position carried ahead
// by a fixed latency along the speed between the last two samples, with no
// smoothing at all. The simplest predictor, beside the Kalman one.
#include <iterator>

#include "reference/filter.h"

namespace reference {
namespace {

constexpr double linear_default_latency_ms = 20.0;

const parameter linear_parameters[] = {
    {"latency", linear_default_latency_ms},
};

class linear_axis : public axis {
public:
    explicit linear_axis(const double* values) : latency_ms_(values[0]) {}
    void reset() override {
        started_ = false;
        speed_ = 0;
    }
    double step(double value, int64_t time_us) override {
        const double time_ms = static_cast<double>(time_us) * 1e-3;
        if (started_ && time_ms > last_time_ms_) {
            speed_ = (value - last_value_) / (time_ms - last_time_ms_);
        }
        // Two samples at one time stamp keep the speed of the ones before.
        started_ = true;
        last_value_ = value;
        last_time_ms_ = time_ms;
        return value + speed_ * latency_ms_;
    }

private:
    double latency_ms_;
    bool started_ = false;
    double last_value_ = 0;
    double last_time_ms_ = 0;
    double speed_ = 0;  // px/ms
};

bool linear_check(const double*, std::string&) {
    return true;
}

std::string linear_describe(const double* values) {
    return "linear extrapolation on the raw strokes: the speed of the last two samples, " +
           number_text(values[0]) + " ms ahead";
}

std::unique_ptr<axis> linear_make_axis(const double* values) {
    return std::make_unique<linear_axis>(values);
}

}  // namespace

extern const filter linear = {
    "linear",
    linear_parameters,
    std::size(linear_parameters),
    0,  // the latency
    linear_check,
    linear_describe,
    linear_make_axis,
};

}  // namespace reference
