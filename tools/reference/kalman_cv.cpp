/*
 * Runs a two-state Kalman filter, one axis at a time, and returns its position moved ahead by the
 * latency. kalman_predict holds the arithmetic and works on a state the caller owns; kalman_axis
 * wraps it with its own state and converts the time unit for the filter interface.
 */
#include "reference/kalman_cv.h"

#include <cmath>
#include <iterator>

#include "reference/filter.h"

namespace reference {

const kalman_params kalman_usual = {kalman_default_accel_sigma, kalman_default_measure_sigma,
                                    kalman_default_speed_sigma0, kalman_default_latency_ms};

void kalman_reset(kalman_state* s) {
    s->started = false;
    s->last_time_ms = 0.0;
    s->x = 0.0;
    s->v = 0.0;
    s->pxx = 0.0;
    s->pxv = 0.0;
    s->pvv = 0.0;
}

double kalman_predict(kalman_state* s, const kalman_params& p, double z, double time_ms) {
    const double r = p.measure_sigma * p.measure_sigma;
    // The first sample comes back unmoved, as no speed is known yet; the wide pvv lets the second
    // sample set it.
    if (!s->started) {
        s->started = true;
        s->last_time_ms = time_ms;
        s->x = z;
        s->v = 0.0;
        s->pxx = r;
        s->pxv = 0.0;
        s->pvv = p.speed_sigma0 * p.speed_sigma0;
        return z;
    }
    // A time stamp that does not advance gives dt 0: the prediction then changes nothing and only
    // the update acts.
    const double dt = time_ms > s->last_time_ms ? time_ms - s->last_time_ms : 0.0;
    s->last_time_ms = time_ms;

    // Predict: x += v dt; P = F P F' + Q, Q of a piecewise-constant
    // acceleration over the step.
    const double q = p.accel_sigma * p.accel_sigma;
    const double dt2 = dt * dt;
    s->x += s->v * dt;
    const double pxx = s->pxx + 2.0 * dt * s->pxv + dt2 * s->pvv + q * dt2 * dt2 * 0.25;
    const double pxv = s->pxv + dt * s->pvv + q * dt2 * dt * 0.5;
    const double pvv = s->pvv + q * dt2;

    // Update with the measured position.
    const double innovation = z - s->x;
    // With the defaults and a second sample 8 ms after the first, pxx is about 1601.4 and pxv
    // about 200.1, so gain_x is 0.999 and gain_v 0.125: the speed becomes nearly the innovation
    // over 8 ms.
    const double gain_x = pxx / (pxx + r);
    const double gain_v = pxv / (pxx + r);
    s->x += gain_x * innovation;
    s->v += gain_v * innovation;
    s->pxx = (1.0 - gain_x) * pxx;
    s->pxv = (1.0 - gain_x) * pxv;
    s->pvv = pvv - gain_v * pxv;

    return s->x + s->v * p.latency_ms;
}

namespace {

// The order is that of kalman_params, and the constructor, the check, the description and the
// latency index below rely on it.
const parameter kalman_parameters[] = {
    {"acceleration", kalman_default_accel_sigma},
    {"measurement", kalman_default_measure_sigma},
    {"first speed", kalman_default_speed_sigma0},
    {"latency", kalman_default_latency_ms},
};

class kalman_axis : public axis {
public:
    explicit kalman_axis(const double* values)
        : params_{values[0], values[1], values[2], values[3]} {}
    void reset() override { kalman_reset(&state_); }
    double step(double value, int64_t time_us) override {
        return kalman_predict(&state_, params_, value, static_cast<double>(time_us) * 1e-3);
    }

private:
    kalman_params params_;
    kalman_state state_{};
};

// The first speed and the latency may be 0.
bool kalman_check(const double* values, std::string& error) {
    if (values[0] <= 0 || values[1] <= 0) {
        error = "kalman needs an acceleration and a measurement sigma above 0";
        return false;
    }
    return true;
}

std::string kalman_describe(const double* values) {
    return "constant-velocity Kalman predictor on the raw strokes: acceleration " +
           number_text(values[0]) + " px/ms^2, measurement " + number_text(values[1]) +
           " px, first speed " + number_text(values[2]) + " px/ms, " + number_text(values[3]) +
           " ms ahead";
}

std::unique_ptr<axis> kalman_make_axis(const double* values) {
    return std::make_unique<kalman_axis>(values);
}

}  // namespace

// Without extern a const object would be local to its file and filters.cpp could not refer to it.
extern const filter kalman = {
    "kalman",
    kalman_parameters,
    std::size(kalman_parameters),
    3,  // the latency
    kalman_check,
    kalman_describe,
    kalman_make_axis,
};

}  // namespace reference
