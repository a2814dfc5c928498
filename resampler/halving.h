// The last stage of a cascade: a 2:1 step down whose row is fixed in the output
// rate's terms, so it is designed offline for the default level's promise
// (resampler/gen/prototype_design.cpp, a least-squares fit iterated toward
// minimax) and shipped as a table (resampler/halving_table.cpp). It spends the
// passband's allowed ripple where a windowed sinc keeps the passband as flat as
// the stopband is deep, so it keeps the promise in fewer taps, and so in less
// delay, than the single stage does.
#pragma once

#include <cstddef>

namespace korvane_rs {

// Symmetric about its middle tap, oldest frame first, summing to one.
constexpr size_t kHalvingTaps = 191;
extern const float kHalvingRow[kHalvingTaps];

}  // namespace korvane_rs
