// A constant-velocity Kalman filter per axis (position and speed, white-noise
// acceleration), used as a predictor: each sample's output is the filtered
// position carried ahead along the filtered speed by a fixed latency. Here
// only as a point of comparison for the library's prediction plus filter.
#ifndef QUILLON_BENCH_KALMAN_CV_H
#define QUILLON_BENCH_KALMAN_CV_H

#include "quillon.h"

namespace quillon_bench {

struct kalman_params {
    double accel_sigma;     // standard deviation of the acceleration, px/ms^2
    double measure_sigma;   // standard deviation of a measured position, px
    double speed_sigma0;    // standard deviation of the speed at the first sample, px/ms
    double latency_ms;      // how far ahead the output is carried
};

// 0.02 px/ms^2 (about 1.4 m/s^2 at 146 px/cm), 1 px, 5 px/ms, 20 ms.
extern const kalman_params kalman_usual;

struct kalman_state {
    bool started;
    double last_time_ms;
    double x;    // position, px
    double v;    // speed, px/ms
    double pxx;  // covariance of x
    double pxv;  // covariance of x and v
    double pvv;  // covariance of v
};

void kalman_reset(kalman_state* s);

// One measurement z at time_ms; returns the filtered position carried ahead
// by the latency.
double kalman_predict(kalman_state* s, const kalman_params& p, double z, double time_ms);

// The predictor on the touch event stream, one per axis: BTN_TOUCH resets
// both, X and Y values are replaced by their predictions (rounded to
// nearest), every other event passes.
void kalman_event(input_event* event);

}  // namespace quillon_bench

#endif
