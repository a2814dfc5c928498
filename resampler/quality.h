// What each quality level promises. Taps are for a ratio at or above one; going
// down by a factor D the window spans D times the input frames, so every level keeps
// its promise relative to the lower rate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane_rs {

// Taps are padded to this so a vector kernel never needs a scalar tail.
constexpr size_t kTapAlign = 8;

struct quality_row {
    uint16_t taps;     // per phase; the delay is taps / 2 frames at the lower rate
                       // (at most, for a designed row)
    double pass_edge;  // flat up to here, as a fraction of the lower Nyquist
    double pass_db;    // within +-pass_db of unity gain up to pass_edge
    double stop_db;    // attenuation at and above the lower Nyquist
    // Nonzero: going down by 4 or more, a cascade (cascade.h) whose last stage,
    // the table designed for this row (halving.h), spans this many frames of the
    // output rate, fewer than `taps` so the first stage's delay fits within the
    // row's, and going down by 3 the cascade of a half-band step and a 2 / 3 one;
    // 0: a single stage always.
    uint16_t last_taps = 0;
    // Nonzero: a single stage reads the prototype designed for this promise
    // (prototype.h), of this many taps, in place of the windowed sinc (the delay
    // then is half of these); `taps` stays the bound a cascade's delay fits.
    uint16_t designed_taps = 0;
};

// The design takes a row's taps and attenuation; the passband figures are what
// that design then delivers, and the tests hold every level to all four.
// Rejection stops rising near 124 dB: the output is 16-bit, whose own noise floor
// is 98 dB down, so the upper levels spend their taps on a wider passband instead.
constexpr quality_row kQuality[] = {
    // taps  pass  +-dB  stop
    {8, 0.50, 1.0, 40},      // 0
    {16, 0.60, 0.5, 60},     // 1
    {32, 0.70, 0.1, 80},     // 2
    {64, 0.82, 0.05, 96},    // 3
    {128, 0.90, 0.02, 110, 96, 96},  // 4: the default
    {160, 0.91, 0.01, 115},  // 5
    {192, 0.92, 0.01, 120},  // 6
    {256, 0.94, 0.01, 120},  // 7
    {320, 0.95, 0.01, 124},  // 8
    {448, 0.96, 0.01, 124},  // 9
    {640, 0.97, 0.01, 124},  // 10
};

constexpr size_t kQualityLevels = sizeof(kQuality) / sizeof(kQuality[0]);
static_assert(kQualityLevels == 11, "one row per level 0..10");

}  // namespace korvane_rs
