#include "tune/pareto.h"

#include <algorithm>
#include <numeric>

namespace tune {

std::vector<size_t> pareto_front(const std::vector<tradeoff_point>& points) {
    std::vector<size_t> order(points.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (points[a].jitter != points[b].jitter) {
            return points[a].jitter < points[b].jitter;
        }
        return points[a].lag < points[b].lag;
    });
    std::vector<size_t> front;
    for (size_t i : order) {
        // Sorted by jitter, a point is on the front when its lag is below
        // that of every point before it.
        if (front.empty() || points[i].lag < points[front.back()].lag) {
            front.push_back(i);
        }
    }
    return front;
}

}  // namespace tune
