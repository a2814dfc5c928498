// A plain radix-2 FFT, enough for measuring spectra.
#pragma once

#include <complex>
#include <vector>

namespace analysis {

// In place, forward, unscaled; the size must be a power of two.
void fft(std::vector<std::complex<double>>& a);

}  // namespace analysis
