#include "tune/pareto.h"

#include <algorithm>
#include <cmath>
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

size_t knee_of_front(const std::vector<tradeoff_point>& points, const std::vector<size_t>& front,
                     double share) {
    const double least = points[front.front()].jitter;
    size_t knee = front.front();
    for (size_t i : front) {
        // Along the front the lag falls as the jitter rises.
        if (points[i].jitter <= least + std::fabs(least) * share) knee = i;
    }
    return knee;
}

}  // namespace tune
