#include "analysis/fft.h"

#include <cmath>
#include <utility>

namespace analysis {

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        // Twiddles from the angle directly rather than by repeated products: the
        // spurs this measures sit 130 dB down and more, below the products' drift.
        const double step = -2 * M_PI / double(len);
        for (size_t k = 0; k < len / 2; ++k) {
            const std::complex<double> w = std::polar(1.0, step * double(k));
            for (size_t i = k; i < n; i += len) {
                const std::complex<double> u = a[i], v = a[i + len / 2] * w;
                a[i] = u + v;
                a[i + len / 2] = u - v;
            }
        }
    }
}

}  // namespace analysis
