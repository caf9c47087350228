// The smallest and largest value over a window of frames that moves
// forward only, for the still stretch search.
#ifndef QUILLON_WORKBENCH_WINDOW_EXTREMES_H
#define QUILLON_WORKBENCH_WINDOW_EXTREMES_H

#include <cstddef>
#include <deque>

namespace workbench {

// Each value enters and leaves once, so the window's extremes cost O(1)
// amortized whatever the data.
class window_extremes {
public:
    void clear() {
        low_.clear();
        high_.clear();
    }
    void push(size_t index, double value) {
        while (!low_.empty() && low_.back().value >= value) {
            low_.pop_back();
        }
        low_.push_back({index, value});
        while (!high_.empty() && high_.back().value <= value) {
            high_.pop_back();
        }
        high_.push_back({index, value});
    }
    // Drops what lies before `first`.
    void drop_before(size_t first) {
        while (!low_.empty() && low_.front().index < first) {
            low_.pop_front();
        }
        while (!high_.empty() && high_.front().index < first) {
            high_.pop_front();
        }
    }
    double low() const { return low_.front().value; }
    double high() const { return high_.front().value; }

private:
    struct entry {
        size_t index;
        double value;
    };
    std::deque<entry> low_;
    std::deque<entry> high_;
};

}  // namespace workbench

#endif
