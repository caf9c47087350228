// The 1-euro filter (Casiez, Roussel and Vogel, CHI 2012): a first-order
// low-pass filter whose cutoff rises with the signal's smoothed speed. Beside the
// library in the benchmarks and the workbench, as a textbook alternative.
#ifndef QUILLON_REFERENCE_ONE_EURO_H
#define QUILLON_REFERENCE_ONE_EURO_H

namespace reference {

struct one_euro_params {
    double min_cutoff_hz;  // cutoff at rest
    double beta;           // cutoff added per unit of speed (units per second)
    double d_cutoff_hz;    // cutoff of the speed's own low-pass filter
    double rate_hz;        // sampling rate assumed until two time stamps are seen
};

// The parameters the algorithm's authors suggest as a start for pointing,
// the defaults of --reference one-euro; 125 Hz for 8 ms frames.
constexpr double one_euro_default_min_cutoff_hz = 1.0;
constexpr double one_euro_default_beta = 0.007;
constexpr double one_euro_default_d_cutoff_hz = 1.0;
constexpr double one_euro_default_rate_hz = 125.0;
extern const one_euro_params one_euro_usual;

struct one_euro_state {
    bool started;
    double last_time_s;
    double period_s;  // time since the previous sample
    double value;     // the filtered value
    double speed;     // the filtered speed, units per second
};

void one_euro_reset(one_euro_state* s, const one_euro_params& p);

// Filters one sample taken at time_s (seconds) and returns the filtered value.
double one_euro_filter(one_euro_state* s, const one_euro_params& p, double x, double time_s);

}  // namespace reference

#endif
