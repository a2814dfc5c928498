// A plain radix-2 FFT, enough for the benchmark's spectra.
#pragma once

#include <complex>
#include <vector>

namespace korvane_bench {

// In place, forward; the size must be a power of two.
void fft(std::vector<std::complex<double>>& a);

}  // namespace korvane_bench
