// The last stage of a cascade: a 2:1 step down whose coefficients are a weighted
// least-squares fit rather than a windowed sinc. A Kaiser window holds the
// passband as flat as the stopband is deep; the fit spends the passband's allowed
// ripple instead, so it keeps a level's promise in fewer taps, and so in less
// delay, than the single stage does.
#pragma once

#include <cstddef>

namespace korvane_rs {

// Doubles of working space design_halving needs for `taps`: two tables of
// integrals, the solution and the factorised matrix's lower triangle.
constexpr size_t halving_scratch(size_t taps) noexcept {
    return 2 * 4 * (taps / 2) + taps / 2 + taps / 2 * (taps / 2 + 1) / 2;
}

// `taps` (even) symmetric coefficients at the higher of
// the two rates, flat up to `pass` and rejecting from `stop` (both cycles per frame
// of the higher rate: below 0.25, and 0.25 for a 2:1 step).
void design_halving(size_t taps, double pass, double stop, double* scratch,
                    float* row) noexcept;

}  // namespace korvane_rs
