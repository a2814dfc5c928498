#include "resampler/halving.h"

#include <cmath>
#include <cstring>

namespace korvane_rs {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The stopband's weights: the band just past its edge, where a fit's error
// peaks, counts a hundred times the rest.
constexpr double kStopWeight = 1e4;
constexpr double kEdgeWeight = 1e6;
constexpr double kEdgeWidth = 0.01;  // cycles per frame beyond the stop edge
// The lower part of the passband, where most programme lies, counts more too.
constexpr double kLowWeight = 100;
constexpr double kLowPart = 0.7;  // of the passband

// The integral of cos(m x / 2) over x in [0, w], for m = 0, 1, 2, ... in turn:
// sin(m w / 2) by the recurrence s(m + 1) = 2 cos(w / 2) s(m) - s(m - 1), two calls
// to the library per edge, not one per term.
struct cos_integral {
    double w, twice_cos, prev = 0, sine;
    explicit cos_integral(double edge) noexcept
        : w(edge), twice_cos(2 * std::cos(edge / 2)), sine(std::sin(edge / 2)) {}
    double next(size_t m) noexcept {
        if (m == 0) return w;
        const double v = 2 * sine / double(m);
        const double s = twice_cos * sine - prev;
        prev = sine;
        sine = s;
        return v;
    }
};

// The sum of x[k] y[k] for k < n, two at a time: the factorisation's inner loop,
// most of the design's work.
using pair_d = double __attribute__((vector_size(16)));
double dot(const double* x, const double* y, size_t n) noexcept {
    pair_d acc0 = {0, 0}, acc1 = {0, 0};
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        pair_d x0, x1, y0, y1;
        std::memcpy(&x0, x + k, sizeof x0);
        std::memcpy(&x1, x + k + 2, sizeof x1);
        std::memcpy(&y0, y + k, sizeof y0);
        std::memcpy(&y1, y + k + 2, sizeof y1);
        acc0 += x0 * y0;
        acc1 += x1 * y1;
    }
    const pair_d acc = acc0 + acc1;
    double sum = acc[0] + acc[1];
    for (; k < n; ++k) sum += x[k] * y[k];
    return sum;
}

}  // namespace

void design_halving(size_t taps, double pass, double stop, double* scratch,
                    float* row) noexcept {
    // The response is H(x) = sum over k < n of a_k cos((k + 1/2) x). Minimising
    // the weighted squared error over the bands is Q a = b with
    // Q_jk = integral of cos((j+1/2)x) cos((k+1/2)x) = (I(j-k) + I(j+k+1)) / 2 and
    // b_j = the passband's integral of cos((j+1/2)x): every integral is tabled
    // in half steps of x, once per band edge.
    const size_t n = taps / 2;
    // weighted[m] is over all the bands with their weights, passband[m] over the
    // passband's two parts alone.
    double* weighted = scratch;
    double* passband = weighted + 4 * n;
    cos_integral p(2 * kPi * pass), low(2 * kPi * pass * kLowPart), s(2 * kPi * stop),
        e(2 * kPi * (stop + kEdgeWidth)), t(kPi);
    for (size_t m = 0; m < 4 * n; ++m) {
        const double lo = low.next(m);
        passband[m] = kLowWeight * lo + (p.next(m) - lo);
        const double sv = s.next(m), ev = e.next(m);
        weighted[m] = passband[m] + kEdgeWeight * (ev - sv) + kStopWeight * (t.next(m) - ev);
    }
    double* a = passband + 4 * n;
    double* q = a + n;  // the lower triangle, row by row
    auto at = [q](size_t i, size_t k) noexcept -> double& { return q[i * (i + 1) / 2 + k]; };
    for (size_t j = 0; j < n; ++j) {
        for (size_t k = 0; k <= j; ++k)
            at(j, k) = 0.5 * (weighted[2 * (j - k)] + weighted[2 * (j + k + 1)]);
        a[j] = passband[2 * j + 1];
    }
    // Cholesky (Q is positive definite), then the two triangular solves.
    for (size_t j = 0; j < n; ++j) {
        const double* rj = q + j * (j + 1) / 2;
        const double d = at(j, j) - dot(rj, rj, j);
        at(j, j) = std::sqrt(d);
        const double inv = 1 / at(j, j);
        for (size_t i = j + 1; i < n; ++i) {
            double* ri = q + i * (i + 1) / 2;
            ri[j] = (ri[j] - dot(ri, rj, j)) * inv;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < i; ++k) a[i] -= at(i, k) * a[k];
        a[i] /= at(i, i);
    }
    for (size_t i = n; i-- > 0;) {
        for (size_t k = i + 1; k < n; ++k) a[i] -= at(k, i) * a[k];
        a[i] /= at(i, i);
    }
    for (size_t k = 0; k < n; ++k) row[n - 1 - k] = row[n + k] = float(a[k] / 2);
}

}  // namespace korvane_rs
