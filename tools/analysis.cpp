#include "tools/analysis.h"

#include <cmath>
#include <complex>

namespace harness {

namespace {

using cplx = std::complex<double>;

// In place, n a power of two.
void fft(std::vector<cplx>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const cplx step = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            cplx w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const cplx u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

double hann(size_t k, size_t n) { return 0.5 - 0.5 * std::cos(2 * M_PI * double(k) / double(n)); }

// a sin + b cos + c over the span, by the normal equations.
void fit(const std::vector<int16_t>& s, unsigned ch, unsigned c, double w, size_t from, size_t to,
         double x[3]) {
    double m[3][4] = {};
    for (size_t n = from; n < to; ++n) {
        const double basis[3] = {std::sin(w * double(n)), std::cos(w * double(n)), 1.0};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] += basis[i] * basis[j];
            m[i][3] += basis[i] * s[n * ch + c];
        }
    }
    for (int col = 0; col < 3; ++col)
        for (int row = col + 1; row < 3; ++row) {
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < 4; ++k) m[row][k] -= f * m[col][k];
        }
    for (int i = 2; i >= 0; --i) {
        double sum = m[i][3];
        for (int k = i + 1; k < 3; ++k) sum -= m[i][k] * x[k];
        x[i] = sum / m[i][i];
    }
}

// The largest component of the residual, away from the tone and from DC.
void largest_spur(const std::vector<double>& residual, double amplitude, double freq, double rate,
                  tone_quality* q) {
    size_t n = 1;
    while (n * 2 <= residual.size() && n < 65536) n *= 2;
    if (n < 64 || amplitude <= 0) return;
    std::vector<cplx> a(n);
    for (size_t k = 0; k < n; ++k) a[k] = residual[k] * hann(k, n);
    fft(a);
    const double tone_bin = freq * double(n) / rate;
    double best = 0;
    size_t best_bin = 0;
    for (size_t k = 3; k <= n / 2; ++k) {
        if (std::fabs(double(k) - tone_bin) < 4) continue;
        if (std::abs(a[k]) > best) best = std::abs(a[k]), best_bin = k;
    }
    // A sine of amplitude A peaks at A n / 4 under a Hann window.
    const double spur_amplitude = best * 4 / double(n);
    q->spur_dbc = spur_amplitude > 0 ? 20 * std::log10(spur_amplitude / amplitude) : -200;
    q->spur_hz = double(best_bin) * rate / double(n);
}

}  // namespace

tone_quality measure_tone(const std::vector<int16_t>& samples, unsigned channels, unsigned channel,
                          double freq, double rate, size_t from, size_t to) {
    tone_quality q;
    to = std::min(to, samples.size() / channels);
    if (from + 16 > to) return q;
    const double w = 2 * M_PI * freq / rate;
    double x[3];
    fit(samples, channels, channel, w, from, to, x);
    std::vector<double> residual(to - from);
    double signal = 0, noise = 0;
    for (size_t n = from; n < to; ++n) {
        const double model = x[0] * std::sin(w * double(n)) + x[1] * std::cos(w * double(n));
        const double e = samples[n * channels + channel] - model - x[2];
        residual[n - from] = e;
        signal += model * model;
        noise += e * e;
    }
    const double amplitude = std::hypot(x[0], x[1]);
    q.level_dbfs = 20 * std::log10(amplitude / 32768 + 1e-12);
    q.sinad_db = noise > 0 ? 10 * std::log10(signal / noise) : 200;
    largest_spur(residual, amplitude, freq, rate, &q);
    return q;
}

std::vector<double> spectrum_dbfs(const std::vector<int16_t>& samples, unsigned channels,
                                  unsigned channel, size_t n) {
    std::vector<double> power(n / 2 + 1, 0);
    const size_t frames = samples.size() / channels;
    size_t windows = 0;
    std::vector<cplx> a(n);
    for (size_t start = 0; start + n <= frames; start += n / 2, ++windows) {
        for (size_t k = 0; k < n; ++k) a[k] = samples[(start + k) * channels + channel] * hann(k, n);
        fft(a);
        for (size_t k = 0; k <= n / 2; ++k) power[k] += std::norm(a[k]);
    }
    const double full_scale = 32768.0 * double(n) / 4;  // a full-scale sine's Hann peak
    for (double& p : power) {
        const double mean = windows > 0 ? p / double(windows) : 0;
        p = 10 * std::log10(mean / (full_scale * full_scale) + 1e-20);
    }
    return power;
}

double fitted_rate(const std::vector<double>& seconds, const std::vector<double>& frames) {
    const size_t n = seconds.size();
    if (n < 3 || frames.size() != n) return 0;
    double st = 0, sf = 0;
    for (size_t i = 0; i < n; ++i) st += seconds[i], sf += frames[i];
    st /= double(n);
    sf /= double(n);
    double num = 0, den = 0;
    for (size_t i = 0; i < n; ++i) {
        num += (seconds[i] - st) * (frames[i] - sf);
        den += (seconds[i] - st) * (seconds[i] - st);
    }
    return den > 0 ? num / den : 0;
}

}  // namespace harness
