// The values behind one summary (mean, 95th percentile, maximum), gathered
// one by one over a whole recording. The mean is the sum of the values in
// ascending order, the order a sort gives, so the pool sorts them all (by
// their bits: value_order.h); to keep memory bounded on long recordings it
// sorts them in blocks, spills each sorted block to a temporary file and
// merges the blocks in the end.
#ifndef QUILLON_WORKBENCH_VALUE_POOL_H
#define QUILLON_WORKBENCH_VALUE_POOL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "workbench/figures.h"

namespace workbench {

class value_pool {
public:
    // `block`: how many values are held in memory at most.
    explicit value_pool(size_t block = size_t{1} << 18);
    ~value_pool();
    value_pool(const value_pool&) = delete;
    value_pool& operator=(const value_pool&) = delete;
    value_pool(value_pool&& other) noexcept;
    value_pool& operator=(value_pool&& other) noexcept;

    void add(double value);
    size_t size() const { return count_; }
    // Whether values went to the temporary file: result() then merges them.
    bool spilled() const { return !blocks_.empty(); }

    // The summary of every value added, as summarize() gives it for all of
    // them at once. False when a spilled block cannot be written or read
    // back.
    bool result(summary& out);

private:
    bool spill();

    size_t block_;
    size_t count_ = 0;
    std::vector<uint64_t> held_;  // as order keys (value_order.h)
    std::FILE* spilled_ = nullptr;
    std::vector<size_t> blocks_;  // sizes of the spilled blocks, in file order
    // Some value's place in the order is open (a NaN, a -0.0): the values
    // are then sorted and merged by comparison, as a comparison sort
    // would leave them.
    bool open_ = false;
    bool failed_ = false;
};

}  // namespace workbench

#endif
