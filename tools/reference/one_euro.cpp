#include "reference/one_euro.h"

#include <cmath>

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

const one_euro_params one_euro_usual = {1.0, 0.007, 1.0, 125.0};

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

}  // namespace reference
