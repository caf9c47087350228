#include "reference/kalman_cv.h"

#include <cmath>

namespace reference {

const kalman_params kalman_usual = {0.02, 1.0, 5.0, 20.0};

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
    const double gain_x = pxx / (pxx + r);
    const double gain_v = pxv / (pxx + r);
    s->x += gain_x * innovation;
    s->v += gain_v * innovation;
    s->pxx = (1.0 - gain_x) * pxx;
    s->pxv = (1.0 - gain_x) * pxv;
    s->pvv = pvv - gain_v * pxv;

    return s->x + s->v * p.latency_ms;
}

}  // namespace reference
