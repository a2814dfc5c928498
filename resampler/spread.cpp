#include "resampler/spread.h"

#include <algorithm>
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

spread_shape spread_shape_for(uint32_t up, uint32_t down, size_t taps) noexcept {
    // A short last block drops its other lanes once a period: past 64 slots that
    // is under a quarter of the work, below it whole periods fill the blocks.
    const uint32_t period = up < 64 ? std::lcm(up, kSpreadLanes) : up;
    const size_t blocks = (period + kSpreadLanes - 1) / kSpreadLanes;
    uint32_t widest = 0;
    for (uint32_t first = 0; first < period; first += kSpreadLanes) {
        const uint32_t last = std::min(first + kSpreadLanes, period) - 1;
        widest = std::max(widest, start_of(last, up, down) - start_of(first, up, down));
    }
    const size_t entries = taps + widest;
    return {period, blocks, (entries + kSpreadChains - 1) / kSpreadChains * kSpreadChains};
}

void spread_rows(const float* rows, uint32_t up, uint32_t down, size_t taps,
                 const spread_shape& shape, float* lanes, uint32_t* starts) noexcept {
    for (uint32_t s = 0; s <= shape.period; ++s) starts[s] = start_of(s, up, down);
    for (uint32_t s = 0; s < shape.period; ++s) {
        const uint32_t first = s / kSpreadLanes * kSpreadLanes;
        const float* row = rows + size_t(uint64_t(s) * down % up) * taps;
        float* block = lanes + size_t(first / kSpreadLanes) * shape.lane_taps * kSpreadLanes;
        float* at = block + size_t(starts[s] - starts[first]) * kSpreadLanes + (s - first);
        for (size_t i = 0; i < taps; ++i) at[i * kSpreadLanes] = row[i];
    }
}

}  // namespace korvane_rs
