#include "reference/one_euro.h"

#include <cmath>
#include <iterator>

#include "reference/filter.h"

namespace reference {
namespace {

constexpr double two_pi = 6.283185307179586;

// Smoothing factor of a first-order low-pass filter with the given cutoff,
// sampled every period_s: 1 / (1 + tau / Te) with tau = 1 / (2 pi fc),
// written with a single division.
double smoothing(double cutoff_hz, double period_s) {
    const double r = two_pi * cutoff_hz * period_s;
    return r / (r + 1.0);
}

}  // namespace

const one_euro_params one_euro_usual = {one_euro_default_min_cutoff_hz, one_euro_default_beta,
                                        one_euro_default_d_cutoff_hz, one_euro_default_rate_hz};

void one_euro_reset(one_euro_state* s, const one_euro_params& p) {
    s->started = false;
    s->last_time_s = 0.0;
    s->period_s = 1.0 / p.rate_hz;
    s->value = 0.0;
    s->speed = 0.0;
}

double one_euro_filter(one_euro_state* s, const one_euro_params& p, double x, double time_s) {
    if (!s->started) {
        s->started = true;
        s->last_time_s = time_s;
        s->value = x;
        s->speed = 0.0;
        return x;
    }
    if (time_s > s->last_time_s) {
        s->period_s = time_s - s->last_time_s;
    }
    s->last_time_s = time_s;
    // The speed against the previous filtered value, low-passed at d_cutoff.
    const double raw_speed = (x - s->value) / s->period_s;
    const double a_d = smoothing(p.d_cutoff_hz, s->period_s);
    s->speed = a_d * raw_speed + (1.0 - a_d) * s->speed;
    const double cutoff = p.min_cutoff_hz + p.beta * std::fabs(s->speed);
    const double a = smoothing(cutoff, s->period_s);
    s->value = a * x + (1.0 - a) * s->value;
    return s->value;
}

namespace {

const parameter one_euro_parameters[] = {
    {"min cutoff", one_euro_default_min_cutoff_hz},
    {"beta", one_euro_default_beta},
    {"derivative cutoff", one_euro_default_d_cutoff_hz},
};

// The sampling rate before the filter has seen two time stamps is the
// default's: frames of 8 ms.
class one_euro_axis : public axis {
public:
    explicit one_euro_axis(const double* values)
        : params_{values[0], values[1], values[2], one_euro_default_rate_hz} {}
    void reset() override { one_euro_reset(&state_, params_); }
    double step(double value, int64_t time_us) override {
        return one_euro_filter(&state_, params_, value, static_cast<double>(time_us) * 1e-6);
    }

private:
    one_euro_params params_;
    one_euro_state state_{};
};

bool one_euro_check(const double* values, std::string& error) {
    if (values[0] <= 0 || values[2] <= 0) {
        error = "one-euro needs cutoffs above 0 Hz";
        return false;
    }
    return true;
}

std::string one_euro_describe(const double* values) {
    return "1-euro filter on the raw strokes: min cutoff " + number_text(values[0]) + " Hz, beta " +
           number_text(values[1]) + ", derivative cutoff " + number_text(values[2]) + " Hz";
}

std::unique_ptr<axis> one_euro_make_axis(const double* values) {
    return std::make_unique<one_euro_axis>(values);
}

}  // namespace

extern const filter one_euro = {
    "one-euro",
    one_euro_parameters,
    std::size(one_euro_parameters),
    -1,  // it filters, it does not predict
    one_euro_check,
    one_euro_describe,
    one_euro_make_axis,
};

}  // namespace reference
