#include "workbench/value_pool.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "workbench/spill_file.h"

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

value_pool::value_pool(size_t block) : block_(std::max<size_t>(block, 1)) {}

value_pool::~value_pool() {
    if (spilled_ != nullptr) {
        std::fclose(spilled_);
    }
}

value_pool::value_pool(value_pool&& other) noexcept
    : block_(other.block_),
      count_(other.count_),
      held_(std::move(other.held_)),
      spilled_(std::exchange(other.spilled_, nullptr)),
      blocks_(std::move(other.blocks_)),
      failed_(other.failed_) {}

value_pool& value_pool::operator=(value_pool&& other) noexcept {
    if (this != &other) {
        if (spilled_ != nullptr) {
            std::fclose(spilled_);
        }
        block_ = other.block_;
        count_ = other.count_;
        held_ = std::move(other.held_);
        spilled_ = std::exchange(other.spilled_, nullptr);
        blocks_ = std::move(other.blocks_);
        failed_ = other.failed_;
    }
    return *this;
}

void value_pool::add(double value) {
    held_.push_back(value);
    ++count_;
    if (held_.size() >= block_ && !spill()) {
        failed_ = true;
        held_.clear();
    }
}

bool value_pool::spill() {
    if (spilled_ == nullptr) {
        spilled_ = spill_file();
        if (spilled_ == nullptr) {
            return false;
        }
    }
    std::sort(held_.begin(), held_.end());
    if (std::fwrite(held_.data(), sizeof(double), held_.size(), spilled_) != held_.size()) {
        return false;
    }
    blocks_.push_back(held_.size());
    held_.clear();
    return true;
}

namespace {

// Values read from a file through a small buffer: one sorted block.
struct cursor {
    off_t offset;  // in the file, of the next value not yet buffered
    size_t left;   // values of the block not yet buffered
    std::vector<double> buffer;
    size_t at = 0;
};

constexpr size_t buffered = 4096;

// Merges the sorted blocks [first, last) of `file` (of the sizes given, one
// after the other from the file's start), handing each value to `take` in
// ascending order; `take` returns false to stop. Equal values may come from
// any block: an equal value adds the same to a sum.
template <typename Take>
bool merge_blocks(std::FILE* file, const std::vector<size_t>& sizes, size_t first, size_t last,
                  Take take) {
    std::vector<cursor> cursors;
    off_t offset = 0;
    for (size_t b = 0; b < last; ++b) {
        if (b >= first) {
            cursors.push_back({offset, sizes[b], {}, 0});
        }
        offset += static_cast<off_t>(sizes[b] * sizeof(double));
    }
    const auto refill = [&](cursor& c) {
        const size_t n = std::min(c.left, buffered);
        c.buffer.resize(n);
        c.at = 0;
        if (n == 0) {
            return true;
        }
        if (fseeko(file, c.offset, SEEK_SET) != 0 ||
            std::fread(c.buffer.data(), sizeof(double), n, file) != n) {
            return false;
        }
        c.offset += static_cast<off_t>(n * sizeof(double));
        c.left -= n;
        return true;
    };
    for (cursor& c : cursors) {
        if (!refill(c)) {
            return false;
        }
    }
    // Smallest head first.
    const auto later = [&](size_t a, size_t b) {
        return cursors[a].buffer[cursors[a].at] > cursors[b].buffer[cursors[b].at];
    };
    std::vector<size_t> heap;
    for (size_t i = 0; i < cursors.size(); ++i) {
        if (!cursors[i].buffer.empty()) {
            heap.push_back(i);
        }
    }
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        cursor& c = cursors[heap.back()];
        if (!take(c.buffer[c.at++])) {
            return false;
        }
        if (c.at == c.buffer.size() && !refill(c)) {
            return false;
        }
        if (c.buffer.empty()) {
            heap.pop_back();
        } else {
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    return true;
}

// At most this many blocks are merged at once, so that the merge's buffers
// stay the same size however many blocks a long recording spills.
constexpr size_t fan_in = 64;

}  // namespace

bool value_pool::result(summary& out) {
    if (failed_) {
        return false;
    }
    if (blocks_.empty()) {
        out = summarize(std::move(held_));
        held_.clear();
        return true;
    }
    if (!held_.empty() && !spill()) {
        return false;
    }
    if (std::fflush(spilled_) != 0) {
        return false;
    }
    // Too many blocks: merge them in groups into fewer, longer ones, in a
    // file of their own, until one merge takes them all.
    while (blocks_.size() > fan_in) {
        std::FILE* merged = spill_file();
        if (merged == nullptr) {
            return false;
        }
        std::vector<size_t> sizes;
        std::vector<double> pending;
        const auto write_pending = [&] {
            const bool written = std::fwrite(pending.data(), sizeof(double), pending.size(),
                                             merged) == pending.size();
            pending.clear();
            return written;
        };
        bool ok = true;
        for (size_t first = 0; ok && first < blocks_.size(); first += fan_in) {
            const size_t last = std::min(blocks_.size(), first + fan_in);
            size_t n = 0;
            ok = merge_blocks(spilled_, blocks_, first, last, [&](double v) {
                pending.push_back(v);
                ++n;
                return pending.size() < buffered || write_pending();
            });
            ok = ok && write_pending();
            sizes.push_back(n);
        }
        std::fclose(spilled_);
        spilled_ = merged;
        blocks_ = sizes;
        if (!ok || std::fflush(spilled_) != 0) {
            return false;
        }
    }

    summary s;
    s.count = count_;
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(count_)));
    const size_t p95_index = std::max<size_t>(rank, 1) - 1;
    double sum = 0;
    size_t index = 0;
    double last = 0;
    if (!merge_blocks(spilled_, blocks_, 0, blocks_.size(), [&](double v) {
            sum += v;
            if (index == p95_index) {
                s.p95 = v;
            }
            last = v;
            ++index;
            return true;
        })) {
        return false;
    }
    s.mean = sum / static_cast<double>(count_);
    s.max = last;
    out = s;
    return true;
}

}  // namespace workbench
