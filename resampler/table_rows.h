// How many rows a stage's table has, and whether it is the exact one: the one
// rule every stage's planner and builder follows, so that a table is always run
// by the loop made for it.
#pragma once

#include <cstdint>

namespace korvane_rs {

// Rows of the interpolated table per input frame at a ratio of one or more, and
// proportionally fewer going down. Blending adjacent rows linearly misses the
// prototype by at most h''/(8 rows^2); for a tone at the lower Nyquist that is
// an error 0.37 / rows^2 of its level as distortion, at 512 rows -117 dB whatever
// the ratio, and nothing that was rejected leaks through. Where the ratio needs
// no more rows than this, the exact table is used instead.
constexpr uint32_t kInterpolatedRows = 512;

// Rows the interpolated table needs for out/in = up/down.
inline uint32_t interpolated_rows(uint32_t up, uint32_t down) noexcept {
    if (up >= down) return kInterpolatedRows;
    return uint32_t((uint64_t(kInterpolatedRows) * up + down - 1) / down);
}

// Whether a stage of out/in = up/down runs on its exact table of `up` rows (and
// so by the exact loops); otherwise on the interpolated one.
inline bool exact_table(uint32_t up, uint32_t down) noexcept {
    return up <= interpolated_rows(up, down);
}

}  // namespace korvane_rs
