#include "resampler/decimate.h"

#include <algorithm>

namespace korvane_rs {

namespace {

// Input frames that may be taken in ahead of the oldest window still to be read
// before the streams are shifted back: enough that a call of a thousand frames or
// so goes in one batch (a batch's last block is partly wasted), and at least a
// few blocks per stream however large the step.
constexpr size_t kSpanFrames = 1536;
constexpr size_t kMinSpan = 32;  // stream frames

size_t span_of(uint32_t down) noexcept {
    return std::max<size_t>(kMinSpan, (kSpanFrames + down - 1) / down);
}

size_t pairs_of(size_t sum) noexcept { return sum / 2 + 1; }

size_t stride_of(size_t taps, uint32_t down) noexcept {
    // A window's frames, the span, and a tile's blocks and lanes past the newest
    // window (the lanes of a last block beyond the outputs asked for read stale
    // frames, and are not stored).
    const size_t n = (taps + down - 1) / down + span_of(down) + kMaxTile * kBlockLanes;
    return (n + 7) / 8 * 8;
}

}  // namespace

size_t decimation_bytes(size_t taps) noexcept {
    // No more groups than pairs.
    return sizeof(decimation) + pairs_of(taps - 1) * sizeof(pair_group);
}

size_t decimation_history(size_t taps, uint32_t down) noexcept {
    return size_t(down) * stride_of(taps, down);
}

void plan_decimation(const float* row, size_t taps, size_t sum, uint32_t down,
                     decimation& plan, size_t offset) noexcept {
    const size_t stride = stride_of(taps, down), block = kBlockLanes * down;
    plan.stride = stride;
    plan.span = (taps + down - 1) / down + span_of(down);
    auto at = [&](size_t i) noexcept {
        return uint32_t(((offset + i) % down) * stride + (offset + i) / down);
    };
    // Pair j0 starts a group of the pairs j0 + t * block that exist, `most` at
    // the most; the pairs beyond go to groups starting `most` blocks on. The
    // blocks of pairs are shared out evenly (with groups of up to four, six as
    // two threes, not a four and a two: a longer group loads fewer vectors per
    // pair). Runs of groups by size, largest first; within a run the first pairs
    // in order.
    const size_t pairs = pairs_of(sum), blocks = (pairs + block - 1) / block;
    const size_t chunks = (blocks + kMaxChain - 1) / kMaxChain;
    const size_t most = (blocks + chunks - 1) / chunks;
    auto size_of = [&](size_t j0) noexcept {
        return std::min<size_t>(most, (pairs - 1 - j0) / block + 1);
    };
    // The middle tap of an even sum pairs with itself: half of it on each side,
    // which doubling and halving leave exact.
    auto coef = [&](size_t i) noexcept { return 2 * i == sum ? row[i] / 2 : row[i]; };
    // Pair j crosses with pair sum - block - j when the row is shorter than a
    // block, both are pairs and they differ.
    auto crossed = [&](size_t j) noexcept {
        return blocks == 1 && sum >= block + j && sum - block - j < pairs &&
               sum - block - j != j;
    };
    pair_group* out = plan.groups;
    for (unsigned r = 0; r < kGroupRuns; ++r) {
        const size_t size = r < kMaxRun - 1 ? kMaxRun - r : 1;
        const bool cross = r == kMaxRun - 1;
        plan.runs[r] = 0;
        for (size_t first = 0; first < pairs; first += most * block)
            for (size_t j0 = first; j0 < std::min(first + block, pairs); ++j0) {
                if (size_of(j0) != size || crossed(j0) != cross) continue;
                const size_t twin = sum - block - j0;
                if (cross && twin < j0) continue;  // its group holds it
                out->fwd = at(j0);
                out->bwd = at(sum - j0);
                out->twin = cross ? at(twin) : 0;
                for (size_t t = 0; t < kMaxRun; ++t) {
                    const size_t i = j0 + t * block;
                    out->g[t] = cross ? (t == 0 ? coef(j0) : t == 1 ? coef(twin) : 0.0f)
                                      : t >= size ? 0.0f : coef(i);
                }
                ++out;
                ++plan.runs[r];
            }
    }
}

void plan_half_band(const float* row, decimation& plan) noexcept {
    plan.stride = stride_of(kHalfBandTaps, 2);
    plan.span = kHalfBandTaps / 2 + span_of(2);
    for (size_t q = 0; q < kHalfBandPairs; ++q) plan.half[q] = row[2 * q];
    plan.half[kHalfBandPairs] = row[2 * kHalfBandPairs - 1];
    std::fill(plan.runs, plan.runs + kGroupRuns, 0u);
}

}  // namespace korvane_rs
