// vond_packed_offsets: an ascending list of text offsets in a few bytes
// each. A value is kept relative to the first value of its block (the block
// starts are a small table of their own), in the narrow type Low. A value too
// far from its block's start goes to a side list; that list only fills where
// the text between values is long, so it stays small against the text.
#pragma once

#include "display/growing_array.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

template <class Low, size_t block_size> class vond_packed_offsets {
    static_assert(!std::numeric_limits<Low>::is_signed, "unsigned low parts only");
    static_assert((block_size & (block_size - 1)) == 0, "blocks of a power of two");

  public:
    // Address space for reserve_count values is set aside (see
    // vond_growing_array); only what is written becomes resident.
    explicit vond_packed_offsets(size_t reserve_count)
        : bases(reserve_count / block_size + 1), lows(reserve_count) {}
    vond_packed_offsets(const vond_packed_offsets &) = delete;
    vond_packed_offsets &operator=(const vond_packed_offsets &) = delete;

    size_t size() const { return lows.size(); }
    bool empty() const { return lows.empty(); }

    // value must not be below the last value.
    void push_back(uint64_t value) {
        const size_t index = lows.size();
        if (index % block_size == 0) bases.push_back(value);
        const uint64_t low = value - bases[index / block_size];
        if (low >= wide) wides.push_back({index, value});
        lows.push_back(low >= wide ? wide : static_cast<Low>(low));
    }
    void pop_back() {
        const size_t index = lows.size() - 1;
        if (lows[index] == wide) wides.pop_back();
        lows.shrink_to(index);
        if (index % block_size == 0) bases.shrink_to(index / block_size);
    }
    // Replaces the last value (with one not below the value before it).
    void set_back(uint64_t value) {
        pop_back();
        push_back(value);
    }

    uint64_t operator[](size_t index) const {
        const Low low = lows[index];
        if (low != wide) return bases[index / block_size] + low;
        return std::lower_bound(wides.begin(), wides.end(), index,
                                [](const wide_value &w, size_t i) { return w.index < i; })
            ->value;
    }
    uint64_t back() const { return (*this)[lows.size() - 1]; }

    // The index of the last value at or below value (0 when there is none):
    // first the block, from the table of block starts, then within it.
    size_t last_at_or_below(uint64_t value) const {
        size_t block_lo = 0, block_hi = bases.size();
        while (block_hi - block_lo > 1) {
            const size_t mid = (block_lo + block_hi) / 2;
            if (bases[mid] <= value)
                block_lo = mid;
            else
                block_hi = mid;
        }
        size_t lo = block_lo * block_size, hi = std::min(lows.size(), lo + block_size);
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if ((*this)[mid] <= value)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }

    // Empties the list and gives its pages back.
    void clear() {
        bases.clear();
        lows.clear();
        wides.clear();
        wides.shrink_to_fit();
    }
    // Empties the list but keeps its pages for refilling.
    void reset() {
        bases.shrink_to(0);
        lows.shrink_to(0);
        wides.clear();
    }

    size_t memory_bytes() const {
        return bases.size() * sizeof(uint64_t) + lows.size() * sizeof(Low) +
               wides.capacity() * sizeof(wide_value);
    }

  private:
    struct wide_value {
        size_t index;
        uint64_t value;
    };
    static constexpr Low wide = std::numeric_limits<Low>::max();
    vond_growing_array<uint64_t> bases;
    vond_growing_array<Low> lows;
    // Ascending by index.
    std::vector<wide_value> wides;
};
