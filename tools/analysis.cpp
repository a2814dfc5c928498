/*
 * Judges 16-bit recordings and arrival times by calculation alone, keeping no state between calls.
 * A tone is measured by cutting one channel's span, fitting a sine of known frequency and
 * searching the same span for the largest spur. The spectrum averages the power of overlapping
 * windowed FFTs, and the arrival rate is a straight-line fit.
 */
#include "tools/analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "analysis/fft.h"
#include "analysis/samples.h"
#include "analysis/spur.h"
#include "analysis/tone_fit.h"
#include "analysis/window.h"

namespace harness {

tone_quality measure_tone(const std::vector<int16_t>& samples, unsigned channels, unsigned channel,
                          double freq, double rate, size_t from, size_t to) {
    tone_quality q;
    if (channels == 0) return q;
    // to may lie past the end; it is clamped to whole frames, and a from at or beyond it gives an
    // empty span.
    to = std::min(to, samples.size() / channels);
    q.frames = to > from ? to - from : 0;
    if (q.frames < 16) return q;
    const std::vector<double> span = analysis::channel(samples, channels, channel, from, to - from);
    const analysis::tones_fit fit = analysis::fit_tones(span, rate, {freq});
    const double amplitude = fit.tones[0].amplitude;
    // The 1e-12 keeps the logarithm finite: an amplitude of 0 reads -240 dB.
    q.level_dbfs = 20 * std::log10(amplitude / 32768 + 1e-12);
    q.sinad_db = std::min(200.0, analysis::sinad_db(fit));
    const analysis::spur s = analysis::largest_spur(span, rate, freq);
    if (amplitude > 0 && s.amplitude > 0) {
        q.spur_dbc = 20 * std::log10(s.amplitude / amplitude);
        q.spur_hz = s.hz;
    }
    q.found = amplitude >= 1 && q.sinad_db > 0;
    return q;
}

std::vector<double> spectrum_dbfs(const std::vector<int16_t>& samples, unsigned channels,
                                  unsigned channel, size_t n) {
    std::vector<double> power(n / 2 + 1, 0);
    const std::vector<double> y = analysis::channel(samples, channels, channel);
    const std::vector<double> w = analysis::window(n);
    double gain = 0;
    for (double v : w) gain += v;
    size_t windows = 0;
    std::vector<std::complex<double>> a(n);
    // Windows an eighth apart weigh every instant alike within 0.01 dB, so a sweep
    // shows no ripple of their spacing.
    for (size_t start = 0; start + n <= y.size(); start += n / 8, ++windows) {
        for (size_t k = 0; k < n; ++k) a[k] = y[start + k] * w[k];
        analysis::fft(a);
        for (size_t k = 0; k <= n / 2; ++k) power[k] += std::norm(a[k]);
    }
    // Half, because a real sine splits its energy between a positive and a negative frequency bin.
    const double full_scale = 32768.0 * gain / 2;  // a full-scale sine's peak through the window
    for (double& p : power) {
        // With fewer than n samples no window fits, and each bin reads the floor of 1e-20, or -200
        // dB.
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
    // Seconds 0, 1, 2 with frames 0, 48000, 96000 give num 96000 and den 2, so 48000 a second;
    // equal times leave den 0.
    return den > 0 ? num / den : 0;
}

}  // namespace harness
