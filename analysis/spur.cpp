#include "analysis/spur.h"

#include <cmath>
#include <complex>

#include "analysis/fft.h"
#include "analysis/window.h"

namespace analysis {

namespace {

constexpr size_t kPadding = 4;
constexpr size_t kMostSamples = size_t(1) << 18;  // the padded transform then takes 16 MiB
constexpr double kLeftOutLines = kMainLobeLines + 1;

}  // namespace

spur largest_spur(const std::vector<double>& y, double rate, double tone_hz) {
    size_t n = 64;
    if (y.size() < n) return {};
    while (2 * n <= y.size() && n < kMostSamples) n *= 2;
    const std::vector<double> w = window(n);
    std::vector<std::complex<double>> a(kPadding * n);
    double gain = 0;
    for (size_t i = 0; i < n; ++i) {
        a[i] = w[i] * y[i];
        gain += w[i];
    }
    fft(a);
    const double tone_line = tone_hz * double(n) / rate;  // in lines of the n-point transform
    double peak = 0;
    size_t at = 0;
    for (size_t k = 0; k <= kPadding * n / 2; ++k) {
        const double line = double(k) / kPadding;
        if (line < kLeftOutLines) continue;
        if (tone_hz >= 0 && std::fabs(line - tone_line) < kLeftOutLines) continue;
        const double v = std::abs(a[k]);
        if (v > peak) peak = v, at = k;
    }
    // A sinusoid of amplitude A peaks at A / 2 x the window's sum.
    return {2 * peak / gain, double(at) * rate / double(kPadding * n)};
}

}  // namespace analysis
