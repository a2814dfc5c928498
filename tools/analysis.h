// Measurements of what reached the card: a tone's SINAD and largest spur, the
// spectrum, and the rate at which frames arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace harness {

struct tone_quality {
    // A tone stands out of the span: at least 16 frames, a fitted amplitude of
    // a step of 16 bits or more, above everything else. Without one, the
    // figures below are not its.
    bool found = false;
    size_t frames = 0;      // the span measured
    double level_dbfs = 0;  // the fitted tone
    double sinad_db = 0;    // the tone against everything else in the span
    double spur_dbc = 0;    // the largest other component, against the tone
    double spur_hz = 0;
};

// One channel of interleaved samples, frames [from, to): the tone's level, its
// SINAD and the largest spur, as the measuring library defines them. A span of
// silence or noise yields found false.
tone_quality measure_tone(const std::vector<int16_t>& samples, unsigned channels, unsigned channel,
                          double freq, double rate, size_t from, size_t to);

// Averaged power spectrum of one channel (windows of n points, n a power of
// two, an eighth of that apart), in dB against a full-scale sine, n / 2 + 1 bins.
std::vector<double> spectrum_dbfs(const std::vector<int16_t>& samples, unsigned channels,
                                  unsigned channel, size_t n);

// Least-squares slope of frames against seconds: the rate at which they came.
// 0 with fewer than 3 points or no spread in time.
double fitted_rate(const std::vector<double>& seconds, const std::vector<double>& frames);

}  // namespace harness
