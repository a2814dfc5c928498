#include "bench/measure.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "analysis/samples.h"
#include "analysis/spur.h"
#include "analysis/tone_fit.h"

namespace korvane_bench {

namespace {

constexpr size_t kChunk = 1024;
constexpr double kSettleS = 0.25;  // past every converter's delay and start-up
double lower_nyquist(const rate_pair& p) { return std::min(p.in, p.out) / 2.0; }

// A frequency a little off the round one, so the tone's rounding error does not
// repeat with a short period and pile up in a few spectral lines.
double off_round(double hz) { return hz * (1 + 1.7e-5) + 0.0123; }

// The tone fitted to output frames [first, first + count) of one channel.
analysis::tones_fit fit(const std::vector<int16_t>& y, const rate_pair& p, unsigned channel,
                        double freq, size_t first, size_t count) {
    return analysis::fit_tones(analysis::channel(y, p.channels, channel, first, count), p.out,
                               {freq});
}

}  // namespace

std::vector<double> gaussian_noise(size_t count, double rms, uint32_t seed) {
    std::mt19937 gen(seed);
    // (0, 1): never 0, whose logarithm has no value.
    auto uniform = [&gen] { return (double(gen()) + 0.5) / 4294967296.0; };
    std::vector<double> out(count);
    for (size_t i = 0; i < count; i += 2) {
        const double r = rms * std::sqrt(-2 * std::log(uniform())), a = 2 * M_PI * uniform();
        out[i] = r * std::cos(a);
        if (i + 1 < count) out[i + 1] = r * std::sin(a);
    }
    return out;
}

std::vector<int16_t> tone(const rate_pair& p, double freq, size_t frames, double amplitude,
                          double noise_lsb) {
    constexpr uint32_t kSeed = 997;
    const std::vector<double> noise =
        noise_lsb > 0 ? gaussian_noise(frames, noise_lsb, kSeed) : std::vector<double>(frames);
    std::vector<int16_t> out(frames * p.channels);
    for (size_t n = 0; n < frames; ++n) {
        const double v =
            std::lround(amplitude * std::sin(2 * M_PI * freq * double(n) / p.in) + noise[n]);
        for (unsigned c = 0; c < p.channels; ++c)
            out[n * p.channels + c] = int16_t(std::clamp(c == 0 ? v : -v, -32768.0, 32767.0));
    }
    return out;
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
    // Half a second beyond what the output needs covers every converter's delay
    // (soxr HQ's is up to 0.12 s on the pairs measured).
    auto in_frames_for = [&](size_t out_frames) {
        return size_t(double(settle + out_frames) * p.in / p.out) + p.in / 2;
    };
    auto convert = [&](double freq, size_t out_frames, std::vector<int16_t>& y,
                       double noise_lsb = 0) {
        std::unique_ptr<subject> s = k.make(p, k.arg);
        if (s == nullptr) return false;
        s->expect_tone(freq);
        bool ok = false;
        y = run_chunked(*s, p, tone(p, freq, in_frames_for(out_frames), kAmplitude, noise_lsb),
                        kChunk, &ok);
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
    const double phase_s =
        fit(y, p, 0, slow, settle, p.out).tones[0].delay_s + double(settle) / p.out;
    q.delay_frames = std::fmod(phase_s, 1 / slow) * p.out +
                     std::max(0.0, due - double(y.size() / p.channels));

    if (!convert(997, p.out, y)) return q;
    q.sinad_997 = analysis::sinad_db(fit(y, p, 0, 997, settle, p.out));

    q.sinad_worst = 1e9;
    for (double f : passband_tones(p, pass_edge)) {
        if (!convert(f, p.out, y)) return q;
        for (unsigned c = 0; c < p.channels; ++c) {
            const analysis::tones_fit t = fit(y, p, c, f, settle, p.out);
            const double sinad = analysis::sinad_db(t);
            if (sinad < q.sinad_worst) {
                q.sinad_worst = sinad;
                q.sinad_worst_hz = f;
            }
            const double gain = 20 * std::log10(t.tones[0].amplitude / kAmplitude);
            if (std::abs(gain) > std::abs(q.passband)) q.passband = gain;
        }
    }

    // At least 2^16 frames and a second of output: the dithered tone's noise then
    // puts its largest line some 120-130 dB below the tone, where an alias
    // above it stands out.
    size_t log2_count = 16;
    while ((size_t(1) << log2_count) < p.out) ++log2_count;
    q.rejection = 1e9;
    for (double f : rejection_tones(p)) {
        if (!convert(f, size_t(1) << log2_count, y, kDitherLsb)) return q;
        const double skip = p.out > p.in ? f : -1;
        const std::vector<double> span =
            analysis::channel(y, p.channels, 0, settle, size_t(1) << log2_count);
        const double spur = analysis::largest_spur(span, p.out, skip).amplitude;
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
