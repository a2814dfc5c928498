// Going up on an exact table, eight consecutive outputs of a channel to a vector
// (spread_loop.h). Slot s is the s-th output of a period of outputs (spread_period),
// whose row is phase s * down mod up. Slots are taken sixteen at a time into blocks, and
// each block's rows are stored transposed and shifted: entry u of a block is the
// two vectors of the coefficients its sixteen outputs give the u-th input frame from
// the first output's window start, zero where that frame lies outside an output's own
// window. One input frame in every lane then meets the whole entry, so an
// output's window costs a broadcast shared by the block in place of its own loads,
// and in stereo each entry loaded serves both channels' frames. The first entries,
// where every block's second eight lanes are zero, and the last, where its first
// eight are, store and meet only the other vector: mono is bound by the blocks'
// bytes, stereo by their multiply-adds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane_rs {

// Slots per block, two vectors of eight: each broadcast frame meets both, so a
// block takes one broadcast per entry where two blocks of eight took two.
constexpr uint32_t kSpreadLanes = 16;
// Entries per step of a block: mono's entry u of a run goes into the pair of sums
// u % kSpreadChains, stereo's into pair u % 2 of each channel, so a block keeps
// enough multiply-adds in flight to cover their latency.
constexpr uint32_t kSpreadChains = 4;

struct spread_shape {
    uint32_t period;  // slots: up, or for few phases whole periods up to a multiple
                      // of kSpreadLanes, so no block but the last is short
    size_t blocks;    // ceil(period / kSpreadLanes)
    // Entries per block, taps plus the widest spread of starts, in three runs: `head`
    // of the first eight lanes alone, `both` of all sixteen, `tail` of the last eight.
    uint32_t head, both, tail;
    size_t block_floats;  // kSpreadLanes / 2 * (head + 2 * both + tail)
};

// Whether a conversion at up / down on an exact table runs spread: going up, more
// than one phase.
bool spreads(uint32_t up, uint32_t down) noexcept;

// With `whole`, every entry holds both vectors (head and tail 0): a kernel that
// walks each block four lanes at a time reads every entry alike.
spread_shape spread_shape_for(uint32_t up, uint32_t down, size_t taps, bool whole) noexcept;

// From the exact table `rows` (row p for phase p, `taps` each) writes the blocks
// into `lanes` (zeroed by the caller, shape.blocks * shape.block_floats floats)
// and starts[s] = floor(s * down / up) for s = 0..period: how far slot
// s's window starts after slot 0's, so starts[s + 1] - starts[s] is slot s's advance.
void spread_rows(const float* rows, uint32_t up, uint32_t down, size_t taps,
                 const spread_shape& shape, float* lanes, uint32_t* starts) noexcept;

}  // namespace korvane_rs
