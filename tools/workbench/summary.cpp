#include <algorithm>
#include <cmath>

#include "workbench/figures.h"

namespace workbench {

summary summarize(std::vector<double> values) {
    summary s;
    s.count = values.size();
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    s.mean = sum / static_cast<double>(values.size());
    // Nearest rank: the smallest value with at least 95 % of the values at or below it.
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(values.size())));
    s.p95 = values[std::max<size_t>(rank, 1) - 1];
    s.max = values.back();
    return s;
}

}  // namespace workbench
