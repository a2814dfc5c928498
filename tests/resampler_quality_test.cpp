// What the filter promises: constants exact, clipping saturated, a tone's level,
// shape and stated delay kept, and each quality level's rejection and passband.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/compare.h"
#include "analysis/samples.h"
#include "analysis/tone_fit.h"
#include "platform/resampler.h"
#include "resampler/create.h"
#include "resampler/kernel.h"
#include "resampler/quality.h"
#include "tests/support/converter_fixture.h"

namespace korvane_test {
namespace {

// Least-squares amplitudes (in LSB) of sines at the given frequencies, fitted
// together so strong tones do not leak into the estimate of weak ones.
std::vector<double> tone_levels(const std::vector<double>& y, double rate,
                                const std::vector<double>& freqs) {
    std::vector<double> levels;
    for (const analysis::tone& t : analysis::fit_tones(y, rate, freqs).tones)
        levels.push_back(t.amplitude);
    return levels;
}

double db(double ratio_value) { return 20 * std::log10(ratio_value); }

TEST(ResamplerSignal, ConstantsComeOutExact) {
    for (uint32_t quality : {0u, 4u, 10u})
        for (int16_t level : {int16_t(1000), int16_t(-1000), int16_t(32767), int16_t(-32768)}) {
            const std::vector<int16_t> in(6000, level);
            const std::vector<int16_t> out =
                one_shot(make(44100, 48000, 1, quality).get(), in, 1, {44100, 48000});
            // Past the start-up, before the input ends.
            for (size_t i = 2000; i < 6000; ++i)
                ASSERT_EQ(level, out[i]) << "q" << quality << " frame " << i;
        }
}

// Clipping must saturate: full scale converts as twice the half-scale output,
// clamped, give or take the rounding of each.
TEST(ResamplerSignal, OvershootSaturates) {
    for (const rate_pair p : {rate_pair{44100, 48000}, rate_pair{44100, 47999}}) {
        std::vector<int16_t> half(4410), full(4410);
        for (size_t n = 0; n < half.size(); ++n) {
            half[n] = (n / 50) % 2 ? -16383 : 16383;
            full[n] = int16_t(2 * half[n]);
        }
        const std::vector<int16_t> h = one_shot(make(p.in, p.out, 1).get(), half, 1, p);
        const std::vector<int16_t> f = one_shot(make(p.in, p.out, 1).get(), full, 1, p);
        ASSERT_EQ(h.size(), f.size());
        size_t clipped = 0;
        for (size_t i = 0; i < h.size(); ++i) {
            const int twice = 2 * h[i];
            clipped += twice > 32767 || twice < -32768;
            ASSERT_NEAR(std::clamp(twice, -32768, 32767), f[i], 2) << "frame " << i;
        }
        EXPECT_GT(clipped, 100u) << "the square's overshoot never reached full scale";
    }
}

// A 997 Hz tone keeps its level, its shape and the delay the converter states.
TEST_P(ResamplerPair, SineKeepsLevelShapeAndDelay) {
    const rate_pair p = GetParam();
    const double amplitude = 0.9, freq = 997;
    const size_t frames = p.in / 2;
    converter_ptr r = make(p.in, p.out, 2);
    const double delay_s = r->delay_ns(r.get()) * 1e-9;
    const std::vector<int16_t> out =
        one_shot(r.get(), tone(frames, 2, freq, p.in, amplitude), 2, p);
    const size_t skip = size_t(2 * delay_s * p.out) + 8, end = ratio(p).ceil_out(frames) - skip;
    for (unsigned c = 0; c < 2; ++c) {
        std::vector<double> y = analysis::channel(out, 2, c, skip);
        y.resize(end - skip);
        const double peak = (c == 0 ? 1 : -1) * amplitude * 32767;
        const double sinad =
            analysis::compare(ideal_tone(skip, y.size(), p.out, freq, peak, delay_s), y).ratio_db;
        EXPECT_GT(sinad, 92) << "channel " << c;
        EXPECT_NEAR(0, db(tone_levels(y, p.out, {freq})[0] / std::abs(peak)), 0.05);
        if (c == 0) std::printf("SINAD 997 Hz %u->%u: %.1f dB\n", p.in, p.out, sinad);
    }

    // The peak of an impulse's response lands within a frame of the stated delay.
    std::vector<int16_t> impulse(size_t(std::max(4000.0, 1000 + 3 * delay_s * p.in)), 0);
    impulse[1000] = 30000;
    const std::vector<int16_t> resp = one_shot(make(p.in, p.out, 1).get(), impulse, 1, p);
    const size_t at = size_t(std::max_element(resp.begin(), resp.end()) - resp.begin());
    EXPECT_NEAR((1000.0 / p.in + delay_s) * p.out, double(at), 1.0);
}

// --- quality levels ---

struct level_case {
    uint32_t quality;
    rate_pair pair;
};

void PrintTo(const level_case& c, std::ostream* os) {
    *os << "q" << c.quality << " " << c.pair.in << "->" << c.pair.out;
}

// Each level's row of promises, over a pair each way and one that needs the
// interpolated table, and at the default level two cascades; the measurements
// skip the start-up of twice the delay.
class ResamplerLevel : public testing::TestWithParam<level_case> {
  protected:
    const korvane_rs::quality_row& row = korvane_rs::kQuality[GetParam().quality];
    const rate_pair p = GetParam().pair;
    const double nyquist = std::min(p.in, p.out) / 2.0;
    const bool down = p.out < p.in;
    const size_t frames = p.in;
    converter_ptr r = make(p.in, p.out, 1, GetParam().quality);
    const size_t skip = size_t(2e-9 * r->delay_ns(r.get()) * p.out) + 8;
};

std::vector<level_case> level_cases() {
    std::vector<level_case> cases;
    for (uint32_t q = 0; q < korvane_rs::kQualityLevels; ++q)
        for (rate_pair p :
             {rate_pair{48000, 44100}, rate_pair{44100, 48000}, rate_pair{44100, 47999}})
            cases.push_back({q, p});
    // Going down by 3, or by 4 or more, the default level runs two stages: the
    // first a half-band step, a whole ratio or a rational one.
    for (rate_pair p : {rate_pair{48000, 16000}, rate_pair{48000, 8000}, rate_pair{44100, 8000}})
        cases.push_back({4, p});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Levels, ResamplerLevel, testing::ValuesIn(level_cases()));

// A tone 2% beyond the lower Nyquist (going down), or the image 2% beyond it of
// a tone 2% below it (going up), is rejected by the level's stated attenuation.
TEST_P(ResamplerLevel, RejectsByItsAttenuation) {
    const double amplitude = 0.9;
    const double probe = nyquist * (down ? 1.02 : 0.98);
    const double lands = down ? p.out - probe : p.in - probe;  // the alias, or the image
    const std::vector<int16_t> in = tone(frames, 1, probe, p.in, amplitude, 1.0);
    const std::vector<double> y = analysis::channel(one_shot(r.get(), in, 1, p), 1, 0, skip);
    const std::vector<double> freqs =
        down ? std::vector<double>{lands} : std::vector<double>{probe, lands};
    const double leak = tone_levels(y, p.out, freqs).back();
    EXPECT_LE(db(leak / (amplitude * 32767)), -row.stop_db) << "at " << lands << " Hz";
}

// A tone at the passband edge passes within the stated flatness.
TEST_P(ResamplerLevel, PassbandEdgeIsFlat) {
    const double edge = nyquist * row.pass_edge;
    const std::vector<double> y = analysis::channel(
        one_shot(r.get(), tone(frames / 4, 1, edge, p.in, 0.5), 1, p), 1, 0, skip);
    const std::vector<double> pass =
        down ? std::vector<double>{edge} : std::vector<double>{edge, p.in - edge};
    const double gain = db(tone_levels(y, p.out, pass)[0] / (0.5 * 32767));
    EXPECT_LE(std::abs(gain), row.pass_db + 0.002) << "at " << edge << " Hz";  // + measuring error
}

}  // namespace
}  // namespace korvane_test
