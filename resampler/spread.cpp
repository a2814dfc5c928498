#include "resampler/spread.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace korvane_rs {

namespace {

uint32_t start_of(uint32_t s, uint32_t up, uint32_t down) noexcept {
    return uint32_t(uint64_t(s) * down / up);
}

}  // namespace

bool spreads(uint32_t up, uint32_t down) noexcept {
    return up > down && up > 1;
}

spread_shape spread_shape_for(uint32_t up, uint32_t down, size_t taps, bool whole) noexcept {
    // A short last block drops its other lanes once a period: past 64 slots that
    // is under a quarter of the work, below it whole periods fill the blocks.
    const uint32_t period = up < 64 ? std::lcm(up, kSpreadLanes) : up;
    const size_t blocks = (period + kSpreadLanes - 1) / kSpreadLanes;
    constexpr uint32_t half = kSpreadLanes / 2;
    // Every block's second eight lanes start at or after `first8`, its first eight
    // end by `last7` plus the taps, and its last lane by `widest` plus the taps.
    uint32_t first8 = UINT32_MAX, last7 = 0, widest = 0;
    for (uint32_t first = 0; first < period; first += kSpreadLanes) {
        const uint32_t last = std::min(first + kSpreadLanes, period) - 1;
        const uint32_t start = start_of(first, up, down);
        first8 = std::min(first8, start_of(std::min(first + half, last), up, down) - start);
        last7 = std::max(last7, start_of(std::min(first + half - 1, last), up, down) - start);
        widest = std::max(widest, start_of(last, up, down) - start);
    }
    const uint32_t ends = uint32_t(taps) + last7, entries = uint32_t(taps) + widest;
    if (whole) return {period, blocks, 0, entries, 0, size_t(kSpreadLanes) * entries};
    return {period, blocks, first8, ends - first8, entries - ends,
            size_t(half) * (entries + ends - first8)};
}

void spread_rows(const float* rows, uint32_t up, uint32_t down, size_t taps,
                 const spread_shape& shape, float* lanes, uint32_t* starts) noexcept {
    constexpr uint32_t half = kSpreadLanes / 2;
    const size_t ends = shape.head + shape.both;
    for (uint32_t s = 0; s <= shape.period; ++s) starts[s] = start_of(s, up, down);
    for (uint32_t s = 0; s < shape.period; ++s) {
        const uint32_t first = s / kSpreadLanes * kSpreadLanes, lane = s - first;
        const float* row = rows + size_t(uint64_t(s) * down % up) * taps;
        float* block = lanes + size_t(first / kSpreadLanes) * shape.block_floats;
        float* body = block + size_t(half) * shape.head;
        float* tail = body + size_t(kSpreadLanes) * shape.both;
        // Tap i lands on entry u + i: the head's before tap a, the tail's from tap b.
        const size_t u = starts[s] - starts[first];
        const size_t a = std::min(taps, shape.head > u ? shape.head - u : 0);
        const size_t b = std::min(taps, ends > u ? ends - u : 0);
        for (size_t i = 0; i < a; ++i) block[(u + i) * half + lane] = row[i];
        for (size_t i = a; i < b; ++i) body[(u + i - shape.head) * kSpreadLanes + lane] = row[i];
        for (size_t i = b; i < taps; ++i) tail[(u + i - ends) * half + lane - half] = row[i];
    }
}

}  // namespace korvane_rs
