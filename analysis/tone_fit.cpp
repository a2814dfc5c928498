/*
 * Fits sines and a constant to samples in two passes. The first accumulates the normal equations
 * and solves them for sine and cosine weights; the second rebuilds the model sample by sample and
 * splits the power into fitted and left over. Both take their basis from one function, whose order
 * of entries must match how the weights are read back.
 */
#include "analysis/tone_fit.h"

#include <cmath>
#include <limits>

namespace analysis {

namespace {

// sin and cos of every tone, then 1 for the offset.
void basis_at(size_t n, double rate, const std::vector<double>& freqs, std::vector<double>& b) {
    for (size_t f = 0; f < freqs.size(); ++f) {
        const double w = 2 * M_PI * freqs[f] * double(n) / rate;
        b[2 * f] = std::sin(w);
        b[2 * f + 1] = std::cos(w);
    }
    b[2 * freqs.size()] = 1;
}

// The normal equations, solved by elimination: the matrix is symmetric and, for
// distinct frequencies over many periods, well conditioned.
std::vector<double> solve(const std::vector<double>& y, double rate,
                          const std::vector<double>& freqs) {
    // Each row holds k coefficients, then the right-hand side: two tones give k = 5 and rows of 6.
    const size_t k = 2 * freqs.size() + 1, cols = k + 1;
    std::vector<double> m(k * cols, 0.0), b(k), x(k, 0.0);
    for (size_t n = 0; n < y.size(); ++n) {
        basis_at(n, rate, freqs, b);
        for (size_t i = 0; i < k; ++i) {
            for (size_t j = 0; j < k; ++j) m[i * cols + j] += b[i] * b[j];
            m[i * cols + k] += b[i] * y[n];
        }
    }
    for (size_t col = 0; col < k; ++col) {
        if (m[col * cols + col] == 0) continue;
        for (size_t row = col + 1; row < k; ++row) {
            const double f = m[row * cols + col] / m[col * cols + col];
            for (size_t j = col; j < cols; ++j) m[row * cols + j] -= f * m[col * cols + j];
        }
    }
    // Testing before the decrement lets the unsigned index handle row 0 and then stop.
    for (size_t i = k; i-- > 0;) {
        if (m[i * cols + i] == 0) continue;  // a basis function that is zero throughout
        double sum = m[i * cols + k];
        for (size_t j = i + 1; j < k; ++j) sum -= m[i * cols + j] * x[j];
        x[i] = sum / m[i * cols + i];
    }
    return x;
}

}  // namespace

tones_fit fit_tones(const std::vector<double>& y, double rate, const std::vector<double>& freqs) {
    tones_fit fit;
    fit.tones.resize(freqs.size());
    const size_t k = 2 * freqs.size() + 1;
    if (y.size() < k) {
        for (double v : y) fit.residual_power += v * v;
        return fit;
    }
    const std::vector<double> x = solve(y, rate, freqs);
    for (size_t f = 0; f < freqs.size(); ++f) {
        // a sin(wn) + b cos(wn) = A sin(wn - w d): a = A cos(w d), b = -A sin(w d).
        const double a = x[2 * f], b = x[2 * f + 1];
        double delay = std::atan2(-b, a) / (2 * M_PI * freqs[f]);
        // atan2 gives up to half a period either way; at 1000 Hz, -0.25 ms becomes 0.75 ms.
        if (delay < 0) delay += 1 / freqs[f];
        fit.tones[f] = {std::hypot(a, b), delay};
    }
    fit.offset = x[k - 1];
    std::vector<double> basis(k);
    for (size_t n = 0; n < y.size(); ++n) {
        basis_at(n, rate, freqs, basis);
        double model = 0;
        // Stops short of the constant term, so the offset counts as neither signal nor residual.
        for (size_t i = 0; i + 1 < k; ++i) model += x[i] * basis[i];
        const double e = y[n] - model - fit.offset;
        fit.signal_power += model * model;
        fit.residual_power += e * e;
    }
    return fit;
}

double sinad_db(const tones_fit& fit) {
    // Tested first, so an all-zero recording, where both powers are 0, gives -inf.
    if (fit.signal_power <= 0) return -std::numeric_limits<double>::infinity();
    if (fit.residual_power <= 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(fit.signal_power / fit.residual_power);
}

}  // namespace analysis
