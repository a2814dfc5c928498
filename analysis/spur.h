// The largest spur: the strongest sinusoidal component of a recording outside the
// tone it carries.
#pragma once

#include <vector>

namespace analysis {

struct spur {
    double amplitude = 0;  // in the samples' unit, as a sine of that amplitude
    double hz = 0;
};

// Over the longest run of a power of two samples from y's start, from 64 (with
// fewer nothing is found) to 2^18 (5.5 s at 48000 Hz), through the window, from
// 0 to rate / 2, leaving out the window's main lobe and a line more around the
// offset (0 Hz) and around tone_hz (negative: no tone to leave out). Padded to
// four times the length, a component between two lines meets one within an
// eighth of a line, where the window's response is down by 0.03 dB.
spur largest_spur(const std::vector<double>& y, double rate, double tone_hz = -1);

}  // namespace analysis
