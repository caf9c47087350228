// The trade-off front of the records tried: those that no other record
// beats on both jitter (output/raw on still stretches) and |lag| at once.
#ifndef QUILLON_TUNE_PARETO_H
#define QUILLON_TUNE_PARETO_H

#include <cstddef>
#include <vector>

namespace tune {

struct tradeoff_point {
    double jitter = 0;  // output / raw
    double lag = 0;     // |shift|, ms
};

// Indices of the points on the front, by ascending jitter. Of points equal
// in both figures the first is kept.
std::vector<size_t> pareto_front(const std::vector<tradeoff_point>& points);

// The knee of a front (indices into `points` by ascending jitter, as
// pareto_front gives them): of the points whose jitter is within `share`
// above the front's least (at most (1 + share) times it), the one of least
// lag. It gives up a little of the least jitter for what may be much less
// lag, where the front's end would take the last bit of jitter at any lag.
// The index into `points`; the front must not be empty.
size_t knee_of_front(const std::vector<tradeoff_point>& points, const std::vector<size_t>& front,
                     double share);

}  // namespace tune

#endif
