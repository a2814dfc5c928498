#include "resampler/design.h"

#include <algorithm>
#include <cmath>

namespace korvane_rs {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rows are designed a little beyond their stated attenuation: Kaiser's formulas
// for beta and the transition width are fits, good to about a dB.
constexpr double kStopMarginDb = 1.0;

// Modified Bessel function of the first kind, order zero; the series converges
// quickly for the window's arguments (under 20).
double bessel_i0(double x) noexcept {
    const double q = x * x / 4;
    double term = 1, sum = 1;
    for (int k = 1; term > sum * 1e-17; ++k) {
        term *= q / (double(k) * k);
        sum += term;
    }
    return sum;
}

double kaiser_beta(double atten_db) noexcept {
    if (atten_db > 50) return 0.1102 * (atten_db - 8.7);
    if (atten_db > 21) return 0.5842 * std::pow(atten_db - 21, 0.4) + 0.07886 * (atten_db - 21);
    return 0;
}

// The prototype at lag tau (input frames); the window's normaliser is passed in
// because it is the same for the whole table.
double prototype(const filter_shape& shape, double inv_i0_beta, double tau) noexcept {
    const double half = shape.taps / 2.0;
    const double x = (tau - half) / half;
    if (x <= -1 || x >= 1) return 0;
    const double window = bessel_i0(shape.beta * std::sqrt(1 - x * x)) * inv_i0_beta;
    const double arg = 2 * shape.cutoff * (tau - half);
    const double sinc = arg == 0 ? 1 : std::sin(kPi * arg) / (kPi * arg);
    return 2 * shape.cutoff * sinc * window;
}

}  // namespace

filter_shape shape_for(const quality_row& row, uint32_t up, uint32_t down) noexcept {
    // Going down the window spans the row's taps at the output rate. Rounding the
    // count to the alignment may shorten it by under 1%: that widens the
    // transition by as little, which the rows' passband margins absorb, and keeps
    // the delay at the row's half-taps at the lower rate.
    uint64_t taps = row.taps;
    if (down > up) {
        const uint64_t scaled = (uint64_t(row.taps) * down + up - 1) / up;
        const uint64_t below = scaled / kTapAlign * kTapAlign;
        taps = below * 100 >= scaled * 99 ? below : below + kTapAlign;
    }
    const double atten = row.stop_db + kStopMarginDb;
    const double stop_edge = down > up ? 0.5 * up / down : 0.5;
    // Kaiser: taps ~= (A - 7.95) / (2.285 * transition in radians per frame).
    const double transition = (atten - 7.95) / (2.285 * 2 * kPi * double(taps));
    return {size_t(taps), stop_edge - transition / 2, kaiser_beta(atten)};
}

void build_table(const filter_shape& shape, uint32_t rows, uint32_t den, float* coefs) noexcept {
    const size_t n = shape.taps;
    const double inv_i0_beta = 1 / bessel_i0(shape.beta);
    for (uint32_t r = 0; r < rows; ++r) {
        float* row = coefs + size_t(r) * n;
        const double frac = double(r) / den;
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            const double v = prototype(shape, inv_i0_beta, double(n - 1 - i) + frac);
            row[i] = float(v);
            sum += v;
        }
        const double scale = 1 / sum;
        for (size_t i = 0; i < n; ++i) row[i] = float(row[i] * scale);
    }
}

}  // namespace korvane_rs
