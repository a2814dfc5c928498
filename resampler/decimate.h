// A step down by a whole factor D on a symmetric row. Each channel's input is kept
// as D streams, one per phase (stream p holds frames p, p + D, p + 2D, ...), so the
// frames one tap meets across consecutive outputs lie side by side: a vector holds
// eight consecutive outputs, not eight taps, and a tap is one broadcast
// coefficient. The row's two halves meet the same coefficient, so their frames are
// added before the multiply, and a tap's frames for one block of outputs are the
// frames of the tap 8 D further along for the next block: one load serves several
// blocks. Every output adds its taps in one order, the pair groups' (below),
// whichever block computes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane_rs {

// Pairs in a group at most. ARMv7's kernel walks a group as one chain through the
// vectors it holds, so a longer group loads fewer of them and reads its record
// once; x86-64's hold a group's coefficients and a tile's sums in registers, and
// there groups of six, or of four and two walked as one chain, measured slower.
// Each target's kernels add in its order, the reference too.
#if defined(__arm__)
constexpr unsigned kMaxChain = 6;
#else
constexpr unsigned kMaxChain = 4;
#endif
constexpr unsigned kMaxRun = 6;  // the longest group the loops walk

// Pairs of taps i and S - i with one coefficient; pair t of a group is the first
// pair moved 8 D taps towards the middle, so its frames are 8 stream frames on
// from the first's and 8 back from its twin's: a chain along the row, whose
// frames for one block are its next pair's for the block before.
// A row shorter than a block (a cascade's first stage) has no such groups; there
// pair i's forward frames for one block are pair sum - 8 D - i's backward frames
// for the block before, and a crossed group holds the two: `twin` is the second
// pair's forward frames, which are the first's backward frames less 8 (so the
// loop reads `bwd` only through them), g[0] and g[1] the pairs' coefficients.
struct pair_group {
    float g[kMaxRun];    // the pairs' coefficients, first: one load's address is the group's
    uint32_t fwd, bwd;   // the first pair's frames: stream * stride + frame in window
    uint32_t twin;       // a crossed group's second pair's forward frames
};

// Groups of 6, 5, 4, 3, 2 pairs, crossed pairs, and single pairs, in that order
// in `groups` (the first two on ARMv7 alone): each output adds its pairs group by
// group, and within a group pair by pair.
constexpr unsigned kGroupRuns = kMaxRun + 1;  // the crossed run after the pairs of 2

// A half-band row, 2:1: a windowed sinc at a quarter of the input rate, 0 at every
// even lag but the middle's. Its taps are 4 kHalfBandPairs, the last on the
// window's edge: its pairs meet frames 0, 2, ... and their mirror images, all in
// stream 0, and its middle frame 2 kHalfBandPairs - 1 lies in stream 1. Too short
// for groups to pay, it has a loop of its own (decimate_loop.h's HalfBand).
constexpr size_t kHalfBandPairs = 12;
constexpr size_t kHalfBandTaps = 4 * kHalfBandPairs;

struct decimation {
    uint32_t runs[kGroupRuns];  // groups of 6, 5, 4, 3, 2 pairs, crossed, single
    size_t stride;              // floats per phase stream
    size_t span;                // frames per stream input may fill before a shift
    // A half-band row's pairs' coefficients, then its middle tap's; it has no
    // groups.
    float half[kHalfBandPairs + 1];
    pair_group groups[1];       // runs[0] + ... + runs[6] of them (allocated so)
};

// Outputs per block (a vector's lanes, or two vectors of four), and blocks per
// tile at most: the blocks of a tile share their groups' loads.
constexpr size_t kBlockLanes = 8;
constexpr size_t kMaxTile = 8;

// The largest steps that run this way; beyond them the rational loop is the
// faster (x86-64, AVX2): a single stage up to 48, a cascade's first stage up to 6
// (its short row makes groups of one pair).
constexpr uint32_t kMaxWholeStep = 48;
constexpr uint32_t kMaxWholeFirst = 6;

// Bytes of the plan for `taps` taps; floats of history per channel for D phases.
size_t decimation_bytes(size_t taps) noexcept;
size_t decimation_history(size_t taps, uint32_t down) noexcept;

// Fills `plan` from `row` (row[i] pairs with frame offset + i of a window of
// `taps` frames, symmetric: row[i] == row[sum - i], and zero where sum - i falls
// outside the row; offset + sum is below taps). A row may lie within a window it
// shares with another (decimate_loop.h's two rows).
void plan_decimation(const float* row, size_t taps, size_t sum, uint32_t down,
                     decimation& plan, size_t offset = 0) noexcept;

// Fills `plan` from a half-band row of kHalfBandTaps, symmetric about its middle.
void plan_half_band(const float* row, decimation& plan) noexcept;

}  // namespace korvane_rs
