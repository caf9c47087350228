// A constant-velocity Kalman filter per axis (position and speed, white-noise
// acceleration), used as a predictor: each sample's output is the filtered
// position carried ahead along the filtered speed by a fixed latency. Beside the
// library in the benchmarks and the workbench, as a textbook alternative.
#ifndef QUILLON_REFERENCE_KALMAN_CV_H
#define QUILLON_REFERENCE_KALMAN_CV_H

namespace reference {

struct kalman_params {
    double accel_sigma;    // standard deviation of the acceleration, px/ms^2
    double measure_sigma;  // standard deviation of a measured position, px
    double speed_sigma0;   // standard deviation of the speed at the first sample, px/ms
    double latency_ms;     // how far ahead the output is carried
};

// The defaults of --reference kalman: 0.02 px/ms^2 (about 1.4 m/s^2 at
// 146 px/cm), 1 px, 5 px/ms, 20 ms.
constexpr double kalman_default_accel_sigma = 0.02;
constexpr double kalman_default_measure_sigma = 1.0;
constexpr double kalman_default_speed_sigma0 = 5.0;
constexpr double kalman_default_latency_ms = 20.0;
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

}  // namespace reference

#endif
