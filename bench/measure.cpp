#include "bench/measure.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "bench/fft.h"

namespace korvane_bench {

namespace {

constexpr size_t kChunk = 1024;
constexpr double kSettleS = 0.25;  // past every converter's delay and start-up
constexpr double kWindowBeta = 20;
constexpr size_t kMainLobeBins = 12;  // the window's main lobe is +-6.5 bins wide

double bessel_i0(double x) {
    const double q = x * x / 4;
    double term = 1, sum = 1;
    for (int k = 1; term > sum * 1e-17; ++k) {
        term *= q / (double(k) * k);
        sum += term;
    }
    return sum;
}

double lower_nyquist(const rate_pair& p) { return std::min(p.in, p.out) / 2.0; }

// A frequency a little off the round one, so the tone's rounding error does not
// repeat with a short period and pile up in a few spectral lines.
double off_round(double hz) { return hz * (1 + 1.7e-5) + 0.0123; }

}  // namespace

std::vector<int16_t> tone(const rate_pair& p, double freq, size_t frames, double amplitude) {
    std::vector<int16_t> out(frames * p.channels);
    for (size_t n = 0; n < frames; ++n) {
        const double v = std::lround(amplitude * std::sin(2 * M_PI * freq * double(n) / p.in));
        for (unsigned c = 0; c < p.channels; ++c)
            out[n * p.channels + c] = int16_t(std::clamp(c == 0 ? v : -v, -32768.0, 32767.0));
    }
    return out;
}

sine_fit fit_sine(const std::vector<int16_t>& y, unsigned channels, unsigned channel, double rate,
                  double freq, size_t first, size_t count) {
    double m[3][4] = {};
    const double w = 2 * M_PI * freq / rate;
    for (size_t n = first; n < first + count; ++n) {
        const double basis[3] = {std::sin(w * double(n)), std::cos(w * double(n)), 1.0};
        const double v = y[n * channels + channel];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] += basis[i] * basis[j];
            m[i][3] += basis[i] * v;
        }
    }
    for (int col = 0; col < 3; ++col)
        for (int row = col + 1; row < 3; ++row) {
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < 4; ++k) m[row][k] -= f * m[col][k];
        }
    double x[3];
    for (int i = 2; i >= 0; --i) {
        double sum = m[i][3];
        for (int k = i + 1; k < 3; ++k) sum -= m[i][k] * x[k];
        x[i] = sum / m[i][i];
    }
    double signal = 0, residual = 0;
    for (size_t n = first; n < first + count; ++n) {
        const double model = x[0] * std::sin(w * double(n)) + x[1] * std::cos(w * double(n));
        const double e = y[n * channels + channel] - model - x[2];
        signal += model * model;
        residual += e * e;
    }
    // a sin(wn) + b cos(wn) = A sin(wn - w d): a = A cos(w d), b = -A sin(w d).
    double delay = std::atan2(-x[1], x[0]) / (2 * M_PI * freq);
    if (delay < 0) delay += 1 / freq;
    return {std::hypot(x[0], x[1]), delay, 10 * std::log10(signal / residual)};
}

double largest_spur(const std::vector<int16_t>& y, unsigned channels, unsigned channel,
                    double rate, double skip_hz, size_t first, size_t log2_count) {
    // Padded to twice the length, a tone between two lines still meets one within
    // a quarter line: the window's response there is down by less than 0.05 dB.
    const size_t n = size_t(1) << log2_count;
    std::vector<std::complex<double>> a(2 * n);
    const double inv_i0 = 1 / bessel_i0(kWindowBeta);
    double gain = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = 2.0 * double(i) / double(n - 1) - 1;
        const double w = bessel_i0(kWindowBeta * std::sqrt(std::max(0.0, 1 - x * x))) * inv_i0;
        a[i] = w * y[(first + i) * channels + channel];
        gain += w;
    }
    fft(a);
    const double skip_line = skip_hz * double(2 * n) / rate;
    double peak = 0;
    for (size_t k = 0; k <= n; ++k) {
        if (skip_hz >= 0 && std::abs(double(k) - skip_line) <= 2 * kMainLobeBins) continue;
        peak = std::max(peak, std::abs(a[k]));
    }
    return 2 * peak / gain;  // a sinusoid of amplitude A peaks at A / 2 x the window's sum
}

double sinad_bound_db(const rate_pair& p, double amplitude) {
    const double in_share = std::min(1.0, double(p.out) / p.in);
    return 10 * std::log10(amplitude * amplitude / 2 / ((1 + in_share) / 12.0));
}

std::vector<double> passband_tones(const rate_pair& p, double pass_edge) {
    const double nyq = lower_nyquist(p);
    std::vector<double> out;
    constexpr int kTones = 24;
    for (int i = 1; i <= kTones; ++i) out.push_back(off_round(nyq * pass_edge * i / kTones));
    return out;
}

std::vector<double> rejection_tones(const rate_pair& p) {
    std::vector<double> out;
    if (p.out > p.in) {
        for (double m : {0.25, 0.5, 0.75, 0.9}) out.push_back(off_round(m * p.in / 2.0));
        return out;
    }
    const double out_nyq = p.out / 2.0, top = 0.97 * p.in / 2.0;
    for (double m : {1.01, 1.05, 1.25, 1.6, 2.0, 3.0, 4.0, 5.0})
        if (m * out_nyq < top) out.push_back(off_round(m * out_nyq));
    out.push_back(off_round(top));
    return out;
}

quality_figures measure_quality(const subject_kind& k, const rate_pair& p, double pass_edge) {
    quality_figures q;
    const size_t settle = size_t(kSettleS * p.out);
    auto in_frames_for = [&](size_t out_frames) {
        return size_t(double(settle + out_frames) * p.in / p.out) + p.in / 10;
    };
    auto convert = [&](double freq, size_t out_frames, std::vector<int16_t>& y) {
        std::unique_ptr<subject> s = k.make(p, k.arg);
        if (s == nullptr) return false;
        s->expect_tone(freq);
        bool ok = false;
        y = run_chunked(*s, p, tone(p, freq, in_frames_for(out_frames)), kChunk, &ok);
        return ok && y.size() >= (settle + out_frames) * p.channels;
    };
    std::vector<int16_t> y;

    // Delay is what the output lags the input by: the phase of a tone slow enough
    // that no converter delays it by a period or more (a linear-phase filter
    // delays every frequency alike), plus the frames it still holds back once all
    // the input is in, as a converter that trims its start-up does.
    const double slow = 10.3;
    if (!convert(slow, p.out, y)) return q;
    const double due = double(in_frames_for(p.out)) * p.out / p.in;
    q.delay_frames = fit_sine(y, p.channels, 0, p.out, slow, settle, p.out).delay_s * p.out +
                     std::max(0.0, due - double(y.size() / p.channels));

    if (!convert(997, p.out, y)) return q;
    q.sinad_997 = fit_sine(y, p.channels, 0, p.out, 997, settle, p.out).sinad_db;

    q.sinad_worst = 1e9;
    for (double f : passband_tones(p, pass_edge)) {
        if (!convert(f, p.out, y)) return q;
        for (unsigned c = 0; c < p.channels; ++c) {
            const sine_fit fit = fit_sine(y, p.channels, c, p.out, f, settle, p.out);
            if (fit.sinad_db < q.sinad_worst) {
                q.sinad_worst = fit.sinad_db;
                q.sinad_worst_hz = f;
            }
            const double gain = 20 * std::log10(fit.amplitude / kAmplitude);
            if (std::abs(gain) > std::abs(q.passband)) q.passband = gain;
        }
    }

    // At least 2^16 frames and a second of output: the noise floor per line then
    // sits near 140 dB below the tone.
    size_t log2_count = 16;
    while ((size_t(1) << log2_count) < p.out) ++log2_count;
    q.rejection = 1e9;
    for (double f : rejection_tones(p)) {
        if (!convert(f, size_t(1) << log2_count, y)) return q;
        const double skip = p.out > p.in ? f : -1;
        const double spur = largest_spur(y, p.channels, 0, p.out, skip, settle, log2_count);
        const double rejection = 20 * std::log10(kAmplitude / std::max(spur, 1e-9));
        if (rejection < q.rejection) {
            q.rejection = rejection;
            q.rejection_hz = f;
        }
    }
    q.ok = true;
    return q;
}

}  // namespace korvane_bench
