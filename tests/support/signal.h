// Test signals and how far a recording is from the ideal one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane_test {

// Interleaved int16 sine, the same on every channel; amplitude as a fraction of
// full scale.
std::vector<int16_t> sine(size_t frames, unsigned channels, double freq, double rate,
                          double amplitude = 0.5);

// Signal to noise-and-distortion of one channel of an interleaved recording of a
// sine of freq at rate, in dB, as the measuring library defines it (the sine and
// any offset fitted, everything else noise). The first skip frames are left out.
double sinad_db(const std::vector<int16_t>& samples, unsigned channels, unsigned channel,
                double freq, double rate, size_t skip = 0);

// Amplitude of that fitted sine, as a fraction of full scale.
double sine_amplitude(const std::vector<int16_t>& samples, unsigned channels, unsigned channel,
                      double freq, double rate, size_t skip = 0);

}  // namespace korvane_test
