#include "resampler/halving.h"

#include <cmath>
#include <cstring>

namespace korvane_rs {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kMaxHalf = kMaxHalvingTaps / 2;

// The stopband's weights: the band just past its edge, where a fit's error
// peaks, counts a hundred times the rest.
constexpr double kStopWeight = 1e4;
constexpr double kEdgeWeight = 1e6;
constexpr double kEdgeWidth = 0.01;  // cycles per frame beyond the stop edge
// The lower part of the passband, where most programme lies, counts more too.
constexpr double kLowWeight = 100;
constexpr double kLowPart = 0.7;  // of the passband

// at[m] is the integral of cos(m x / 2) over x in [0, w].
struct cos_integrals {
    double at[4 * kMaxHalf];
    // sin(m w / 2) by the recurrence s(m + 1) = 2 cos(w / 2) s(m) - s(m - 1): two
    // calls to the library per edge, not one per term.
    void fill(double w, size_t count) noexcept {
        const double twice_cos = 2 * std::cos(w / 2);
        double prev = 0, sine = std::sin(w / 2);
        at[0] = w;
        for (size_t m = 1; m < count; ++m) {
            at[m] = 2 * sine / double(m);
            const double next = twice_cos * sine - prev;
            prev = sine;
            sine = next;
        }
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
    cos_integrals edge[5];  // pass, stop, the stop edge's band end, pi, low pass
    const double w[5] = {2 * kPi * pass, 2 * kPi * stop, 2 * kPi * (stop + kEdgeWidth), kPi,
                         2 * kPi * pass * kLowPart};
    for (int e = 0; e < 5; ++e) edge[e].fill(w[e], 4 * n);
    auto weighted = [&](size_t m) noexcept {
        const double p = edge[0].at[m], s = edge[1].at[m], e = edge[2].at[m], t = edge[3].at[m];
        const double low = edge[4].at[m];
        return kLowWeight * low + (p - low) + kEdgeWeight * (e - s) + kStopWeight * (t - e);
    };
    double* q = scratch;  // the lower triangle, row by row
    auto at = [q](size_t i, size_t k) noexcept -> double& { return q[i * (i + 1) / 2 + k]; };
    double a[kMaxHalf];
    for (size_t j = 0; j < n; ++j) {
        for (size_t k = 0; k <= j; ++k)
            at(j, k) = 0.5 * (weighted(2 * (j - k)) + weighted(2 * (j + k + 1)));
        a[j] = kLowWeight * edge[4].at[2 * j + 1] + edge[0].at[2 * j + 1] - edge[4].at[2 * j + 1];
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
