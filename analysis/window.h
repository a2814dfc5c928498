// The one window every spectrum here is taken through: a 7-term Blackman-Harris
// window. Its side lobes lie 180 dB below its peak, under the noise floor of int16
// audio and far under the rejection of 110 dB and more measured with it; being a
// sum of cosines, it needs no Bessel function.
#pragma once

#include <cstddef>
#include <vector>

namespace analysis {

// The n points of the window, periodic: the n-point transform sees it whole.
std::vector<double> window(size_t n);

// The main lobe reaches its first zero this many lines from its centre.
constexpr double kMainLobeLines = 7;

}  // namespace analysis
