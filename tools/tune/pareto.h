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

}  // namespace tune

#endif
