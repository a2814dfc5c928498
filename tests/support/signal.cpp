#include "tests/support/signal.h"

#include <cmath>

namespace korvane_test {

namespace {

struct sine_fit {
    double a = 0, b = 0, c = 0;  // a sin + b cos + c
    double signal_power = 0, residual_power = 0;
};

// Least squares over the three basis functions; the normal equations are solved
// directly (3 x 3, well conditioned for many periods).
sine_fit fit(const std::vector<int16_t>& samples, unsigned channels, unsigned channel, double freq,
             double rate, size_t skip) {
    const size_t frames = samples.size() / channels;
    double m[3][4] = {};
    const double w = 2 * M_PI * freq / rate;
    for (size_t n = skip; n < frames; ++n) {
        const double basis[3] = {std::sin(w * n), std::cos(w * n), 1.0};
        const double y = samples[n * channels + channel];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] += basis[i] * basis[j];
            m[i][3] += basis[i] * y;
        }
    }
    for (int col = 0; col < 3; ++col) {
        for (int row = col + 1; row < 3; ++row) {
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < 4; ++k) m[row][k] -= f * m[col][k];
        }
    }
    double x[3];
    for (int i = 2; i >= 0; --i) {
        double sum = m[i][3];
        for (int k = i + 1; k < 3; ++k) sum -= m[i][k] * x[k];
        x[i] = sum / m[i][i];
    }
    sine_fit result{x[0], x[1], x[2]};
    for (size_t n = skip; n < frames; ++n) {
        const double model = x[0] * std::sin(w * n) + x[1] * std::cos(w * n);
        const double e = samples[n * channels + channel] - model - x[2];
        result.signal_power += model * model;
        result.residual_power += e * e;
    }
    return result;
}

}  // namespace

std::vector<int16_t> sine(size_t frames, unsigned channels, double freq, double rate,
                          double amplitude) {
    std::vector<int16_t> out(frames * channels);
    for (size_t n = 0; n < frames; ++n) {
        const double v = std::lround(amplitude * 32767 * std::sin(2 * M_PI * freq * n / rate));
        for (unsigned c = 0; c < channels; ++c) out[n * channels + c] = static_cast<int16_t>(v);
    }
    return out;
}

double sinad_db(const std::vector<int16_t>& samples, unsigned channels, unsigned channel,
                double freq, double rate, size_t skip) {
    const sine_fit f = fit(samples, channels, channel, freq, rate, skip);
    return 10 * std::log10(f.signal_power / f.residual_power);
}

double sine_amplitude(const std::vector<int16_t>& samples, unsigned channels, unsigned channel,
                      double freq, double rate, size_t skip) {
    const sine_fit f = fit(samples, channels, channel, freq, rate, skip);
    return std::hypot(f.a, f.b) / 32767;
}

}  // namespace korvane_test
