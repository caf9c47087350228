// The smallest and largest value over a window of frames that moves
// forward only, for the still stretch search.
#ifndef QUILLON_WORKBENCH_WINDOW_EXTREMES_H
#define QUILLON_WORKBENCH_WINDOW_EXTREMES_H

#include <cstddef>
#include <vector>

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
    // The candidates in a vector whose front moves on: what lies before
    // `head` has left. The space it leaves is taken back once it is half
    // the vector, so that a long window stays bounded by its own size.
    class queue {
    public:
        bool empty() const { return head_ == items_.size(); }
        const entry& front() const { return items_[head_]; }
        const entry& back() const { return items_.back(); }
        void pop_front() { ++head_; }
        void pop_back() { items_.pop_back(); }
        void push_back(const entry& e) {
            if (empty()) {
                clear();
            } else if (head_ >= 64 && 2 * head_ >= items_.size()) {
                items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
                head_ = 0;
            }
            items_.push_back(e);
        }
        void clear() {
            items_.clear();
            head_ = 0;
        }

    private:
        std::vector<entry> items_;
        size_t head_ = 0;
    };
    queue low_;
    queue high_;
};

}  // namespace workbench

#endif
