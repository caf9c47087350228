#include "workbench/value_pool.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "workbench/spill_file.h"
#include "workbench/value_order.h"

namespace workbench {
namespace {

// The keys in ascending order of their values: by their bits unless some
// value's place is open, then by comparison, as the pool always sorted
// them (value_order.h).
void sort_ascending(std::vector<uint64_t>& keys, bool open) {
    if (open) {
        sort_keys_by_value(keys.data(), keys.size());
    } else {
        sort_keys(keys.data(), keys.size());
    }
}

// The summary of sorted keys.
summary summary_of(const std::vector<uint64_t>& sorted) {
    summary s;
    s.count = sorted.size();
    if (sorted.empty()) {
        return s;
    }
    double sum = 0;
    for (uint64_t k : sorted) {
        sum += value_of_key(k);
    }
    s.mean = sum / static_cast<double>(sorted.size());
    // Nearest rank: the smallest value with at least 95 % of the values at or below it.
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(sorted.size())));
    s.p95 = value_of_key(sorted[std::max<size_t>(rank, 1) - 1]);
    s.max = value_of_key(sorted.back());
    return s;
}

}  // namespace

summary summarize(std::vector<double> values) {
    const bool open = std::any_of(values.begin(), values.end(), order_is_open);
    std::vector<uint64_t> keys(values.size());
    std::transform(values.begin(), values.end(), keys.begin(), order_key);
    std::vector<double>().swap(values);
    sort_ascending(keys, open);
    return summary_of(keys);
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
      open_(other.open_),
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
        open_ = other.open_;
        failed_ = other.failed_;
    }
    return *this;
}

void value_pool::add(double value) {
    open_ = open_ || order_is_open(value);
    held_.push_back(order_key(value));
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
    sort_ascending(held_, open_);
    if (std::fwrite(held_.data(), sizeof(uint64_t), held_.size(), spilled_) != held_.size()) {
        return false;
    }
    blocks_.push_back(held_.size());
    held_.clear();
    return true;
}

namespace {

// Keys read from a file through a small buffer: one sorted block.
struct cursor {
    off_t offset;  // in the file, of the next key not yet buffered
    size_t left;   // keys of the block not yet buffered
    std::vector<uint64_t> buffer;
    size_t at = 0;
};

constexpr size_t buffered = 1024;

// Merges the sorted blocks [first, last) of `file` (of the sizes given, one
// after the other from the file's start), handing each key to `take` in
// ascending order of the values; `take` returns false to stop. Equal keys
// may come from any block. Unless the order is `open`, equal values have
// equal keys; when it is, the blocks are merged through a heap of their
// heads compared as values, as they always were, which settles how zeros
// of both signs and NaNs come out.
template <typename Take>
bool merge_blocks(std::FILE* file, const std::vector<size_t>& sizes, size_t first, size_t last,
                  bool open, Take take) {
    std::vector<cursor> cursors;
    off_t offset = 0;
    size_t total = 0;
    for (size_t b = 0; b < last; ++b) {
        if (b >= first) {
            cursors.push_back({offset, sizes[b], {}, 0});
            total += sizes[b];
        }
        offset += static_cast<off_t>(sizes[b] * sizeof(uint64_t));
    }
    const auto refill = [&](cursor& c) {
        const size_t n = std::min(c.left, buffered);
        c.buffer.resize(n);
        c.at = 0;
        if (n == 0) {
            return true;
        }
        if (fseeko(file, c.offset, SEEK_SET) != 0 ||
            std::fread(c.buffer.data(), sizeof(uint64_t), n, file) != n) {
            return false;
        }
        c.offset += static_cast<off_t>(n * sizeof(uint64_t));
        c.left -= n;
        return true;
    };
    for (cursor& c : cursors) {
        if (!refill(c)) {
            return false;
        }
    }
    if (open) {
        // Smallest head first.
        const auto later = [&](size_t a, size_t b) {
            return value_of_key(cursors[a].buffer[cursors[a].at]) >
                   value_of_key(cursors[b].buffer[cursors[b].at]);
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

    // A tree of losers over the blocks' heads: each node keeps the head
    // that lost the match there (its key and block), the root the
    // smallest. Taking it replays only the matches on its way up. A block
    // that ran out has a key above every value's but a NaN's, which is open.
    struct entry {
        uint64_t key;
        size_t block;
    };
    constexpr uint64_t ran_out = std::numeric_limits<uint64_t>::max();
    size_t leaves = 1;
    while (leaves < cursors.size()) {
        leaves *= 2;
    }
    std::vector<entry> node(leaves);
    {
        std::vector<entry> winner(2 * leaves);
        for (size_t i = 0; i < leaves; ++i) {
            const bool has = i < cursors.size() && !cursors[i].buffer.empty();
            winner[leaves + i] = {has ? cursors[i].buffer[0] : ran_out, i};
        }
        for (size_t n = leaves - 1; n > 0; --n) {
            const entry a = winner[2 * n];
            const entry b = winner[2 * n + 1];
            const bool a_wins = a.key <= b.key;
            winner[n] = a_wins ? a : b;
            node[n] = a_wins ? b : a;
        }
        node[0] = winner[1];
    }
    entry win = node[0];
    for (size_t taken = 0; taken < total; ++taken) {
        cursor& c = cursors[win.block];
        if (!take(win.key)) {
            return false;
        }
        if (++c.at == c.buffer.size() && !refill(c)) {
            return false;
        }
        win.key = c.at < c.buffer.size() ? c.buffer[c.at] : ran_out;
        // The matches are chosen by masks: whether the head loses is as
        // good as a coin's toss, which a branch would keep guessing wrong.
        uint64_t key = win.key;
        size_t block = win.block;
        for (size_t n = (leaves + block) / 2; n > 0; n /= 2) {
            const uint64_t there_key = node[n].key;
            const size_t there_block = node[n].block;
            const uint64_t loses = uint64_t{0} - static_cast<uint64_t>(there_key < key);
            const uint64_t key_swap = (there_key ^ key) & loses;
            const size_t block_swap = (there_block ^ block) & static_cast<size_t>(loses);
            node[n].key = there_key ^ key_swap;
            node[n].block = there_block ^ block_swap;
            key ^= key_swap;
            block ^= block_swap;
        }
        win = {key, block};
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
        sort_ascending(held_, open_);
        out = summary_of(held_);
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
        std::vector<uint64_t> pending;
        const auto write_pending = [&] {
            const bool written = std::fwrite(pending.data(), sizeof(uint64_t), pending.size(),
                                             merged) == pending.size();
            pending.clear();
            return written;
        };
        bool ok = true;
        for (size_t first = 0; ok && first < blocks_.size(); first += fan_in) {
            const size_t last = std::min(blocks_.size(), first + fan_in);
            size_t n = 0;
            ok = merge_blocks(spilled_, blocks_, first, last, open_, [&](uint64_t k) {
                pending.push_back(k);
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
    uint64_t last = 0;
    if (!merge_blocks(spilled_, blocks_, 0, blocks_.size(), open_, [&](uint64_t k) {
            sum += value_of_key(k);
            if (index == p95_index) {
                s.p95 = value_of_key(k);
            }
            last = k;
            ++index;
            return true;
        })) {
        return false;
    }
    s.mean = sum / static_cast<double>(count_);
    s.max = value_of_key(last);
    out = s;
    return true;
}

}  // namespace workbench
