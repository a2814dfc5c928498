// The measuring library against signals whose answers are known: the FFT against
// the transform by definition, the window's side lobes, the largest spur of a tone
// with a spur placed at a known level, sines fitted and SINAD, sequences compared.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "analysis/compare.h"
#include "analysis/fft.h"
#include "analysis/samples.h"
#include "analysis/spur.h"
#include "analysis/tone_fit.h"
#include "analysis/window.h"
#include "tests/support/noise.h"

namespace {

using analysis::tones_fit;
using cplx = std::complex<double>;

double db(double ratio) { return 20 * std::log10(ratio); }

// amplitude sin(2 pi freq (n / rate - delay_s)) over n = 0 .. frames - 1.
std::vector<double> sine(size_t frames, double rate, double freq, double amplitude,
                         double delay_s = 0) {
    std::vector<double> y(frames);
    for (size_t n = 0; n < frames; ++n)
        y[n] = amplitude * std::sin(2 * M_PI * freq * (double(n) / rate - delay_s));
    return y;
}

std::vector<double> plus(std::vector<double> a, const std::vector<double>& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] += b[i];
    return a;
}

TEST(AnalysisFft, MatchesTheTransformByDefinition) {
    lcg noise;
    std::vector<cplx> a(64);
    for (cplx& v : a) v = {noise.next(), noise.next()};
    std::vector<cplx> fast = a;
    analysis::fft(fast);
    for (size_t k = 0; k < a.size(); ++k) {
        cplx sum = 0;
        for (size_t n = 0; n < a.size(); ++n)
            sum += a[n] * std::polar(1.0, -2 * M_PI * double(k * n % a.size()) / double(a.size()));
        EXPECT_LT(std::abs(fast[k] - sum), 1e-12) << "line " << k;
    }
}

// What the spurs rest on: a full-scale line leaves the other lines of a long
// transform far below the 180 dB of the window's side lobes.
TEST(AnalysisFft, LongTransformKeepsItsOtherLinesClean) {
    const size_t n = size_t(1) << 16;
    std::vector<cplx> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = std::cos(2 * M_PI * 1234.0 * double(i) / double(n));
    analysis::fft(a);
    double other = 0;
    for (size_t k = 0; k <= n / 2; ++k)
        if (k != 1234) other = std::max(other, std::abs(a[k]));
    EXPECT_NEAR(n / 2.0, std::abs(a[1234]), 1e-6);
    EXPECT_LT(db(other / std::abs(a[1234])), -220);
}

TEST(AnalysisWindow, SideLobesLie180DbDownPastTheMainLobe) {
    const size_t n = 1024, pad = 16;
    const std::vector<double> w = analysis::window(n);
    std::vector<cplx> a(n * pad);
    for (size_t i = 0; i < n; ++i) a[i] = w[i];
    analysis::fft(a);
    const double peak = std::abs(a[0]);
    double side = 0, lobe_edge = 0;
    for (size_t k = 0; k <= n * pad / 2; ++k) {
        const double line = double(k) / pad;
        if (line >= analysis::kMainLobeLines) side = std::max(side, std::abs(a[k]));
        if (line == analysis::kMainLobeLines - 1) lobe_edge = std::abs(a[k]);
    }
    EXPECT_LT(db(side / peak), -179.5);
    EXPECT_GT(db(lobe_edge / peak), -120) << "the main lobe is no narrower than stated";
}

// A -0.9 dBFS tone at 48000 Hz over 2^14 samples with a second sine placed at a
// known level below it: the window must let the weakest rejection measured (110 dB)
// and more show, where the tone's own leakage lies lower still.
struct spur_case {
    const char* name;
    double tone_hz, spur_hz, spur_db;  // spur_db below the tone; 0: no spur
    double left_out_hz;                // what largest_spur is told the tone is
    double want_db, want_hz;           // what it finds (want_db below the tone)
    double tolerance_db;
};

class AnalysisSpur : public testing::TestWithParam<spur_case> {};

TEST_P(AnalysisSpur, FindsThePlacedSpur) {
    const spur_case& c = GetParam();
    const double rate = 48000, amplitude = 0.9 * 32767;
    const size_t n = size_t(1) << 14;
    std::vector<double> y = sine(n, rate, c.tone_hz, amplitude, 1.3e-5);
    if (c.spur_db > 0)
        y = plus(y, sine(n, rate, c.spur_hz, amplitude * std::pow(10, -c.spur_db / 20)));
    const analysis::spur s = analysis::largest_spur(y, rate, c.left_out_hz);
    if (c.want_db < 0) {
        EXPECT_LT(db(s.amplitude / amplitude), c.want_db) << "leakage of the tone";
        return;
    }
    EXPECT_NEAR(-c.want_db, db(s.amplitude / amplitude), c.tolerance_db);
    EXPECT_NEAR(c.want_hz, s.hz, rate / double(4 * n) / 2 + 1e-9);
}

const double kLine = 48000.0 / 16384;  // Hz between two lines of the transform

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisSpur,
    testing::Values(
        spur_case{"spur_150_dB_down", 19845.3, 22050.4, 150, 19845.3, 150, 22050.4, 0.05},
        spur_case{"an_eighth_of_a_line_from_the_nearest", 997, 3000.125 * kLine, 100, 997, 100,
                  3000.125 * kLine, 0.05},
        spur_case{"halfway_between_lines", 997, 1000.5 * kLine, 90, 997, 90, 1000.5 * kLine, 0.01},
        spur_case{"no_tone_left_out", 997, 5000, 60, -1, 0, 997, 0.05},
        spur_case{"the_tone_alone_leaks_below_175_dB", 15000.7, 0, 0, 15000.7, -175, 0, 0}),
    [](const testing::TestParamInfo<spur_case>& i) { return std::string(i.param.name); });

TEST(AnalysisSpurFloor, OffsetIsNoSpurAndShortInputHasNone) {
    std::vector<double> y(4096, 1000.0);
    y = plus(y, sine(4096, 48000, 6000, 1));
    const analysis::spur s = analysis::largest_spur(y, 48000);
    EXPECT_NEAR(1, s.amplitude, 1e-3);
    EXPECT_NEAR(6000, s.hz, 48000.0 / (4 * 4096));
    EXPECT_EQ(0, analysis::largest_spur(std::vector<double>(63, 1.0), 48000).amplitude);
}

// The int16 rounding of a -0.9 dBFS tone over 2^16 samples: its floor lies near
// 140 dB below the tone per line, the largest of its lines some 126 dB; a
// rejection figure above that reads the floor, not the converter.
TEST(AnalysisSpurFloor, RoundingNoiseOfInt16SitsNear140DbPerLine) {
    const double rate = 48000, amplitude = 0.9 * 32767;
    std::vector<double> y = sine(size_t(1) << 16, rate, 997.0123, amplitude);
    for (double& v : y) v = std::round(v);
    const double floor_db = -db(analysis::largest_spur(y, rate, 997.0123).amplitude / amplitude);
    EXPECT_GT(floor_db, 120);
    EXPECT_LT(floor_db, 135);
}

TEST(AnalysisFit, TonesFittedTogetherWithOffsetAndDelay) {
    const double rate = 48000;
    lcg noise;
    std::vector<double> y = plus(sine(48000, rate, 997, 1000, 1e-4), sine(48000, rate, 1003.5, 10));
    for (double& v : y) v += 5 + noise.next();
    const tones_fit f = analysis::fit_tones(y, rate, {997, 1003.5});
    ASSERT_EQ(2u, f.tones.size());
    EXPECT_NEAR(1000, f.tones[0].amplitude, 0.05);
    EXPECT_NEAR(1e-4, f.tones[0].delay_s, 1e-8);
    EXPECT_NEAR(10, f.tones[1].amplitude, 0.05);
    EXPECT_NEAR(0, f.tones[1].delay_s, 1e-5);
    EXPECT_NEAR(5, f.offset, 0.02);
    // The delay comes back within one period, however late the sine is.
    EXPECT_NEAR(1e-4, analysis::fit_tones(sine(4800, rate, 997, 1, 1e-4 + 3 / 997.0), rate, {997})
                          .tones[0].delay_s, 1e-9);
}

struct sinad_case {
    const char* name;
    double distortion;  // a third harmonic under a 1000 LSB sine; < 0: half scale, rounded
    double want_db, tolerance_db;
};

class AnalysisSinad : public testing::TestWithParam<sinad_case> {};

TEST_P(AnalysisSinad, KnownSignals) {
    const sinad_case& c = GetParam();
    const double rate = 48000;
    std::vector<double> y;
    if (c.distortion < 0) {
        // A half-scale sine rounded to 16 bits: 6.02 x 15 + 1.76 dB.
        y = sine(48000, rate, 997, 16383.5, 1e-4);
        for (double& v : y) v = std::round(v);
    } else {
        y = plus(sine(48000, rate, 997, 1000), sine(48000, rate, 3 * 997, c.distortion));
        for (double& v : y) v -= 300;  // an offset is neither signal nor noise
    }
    EXPECT_NEAR(c.want_db, analysis::sinad_db(analysis::fit_tones(y, rate, {997})), c.tolerance_db);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisSinad,
    testing::Values(sinad_case{"int16_half_scale", -1, 92.06, 0.3},
                    sinad_case{"third_harmonic_60_dB_down", 1, 60, 0.001},
                    sinad_case{"third_harmonic_20_dB_down", 100, 20, 0.001}),
    [](const testing::TestParamInfo<sinad_case>& i) { return std::string(i.param.name); });

TEST(AnalysisFit, TooFewSamplesFitNothing) {
    const tones_fit f = analysis::fit_tones({3, 4}, 48000, {1000});
    EXPECT_EQ(0, f.tones[0].amplitude);
    EXPECT_EQ(25, f.residual_power);
    EXPECT_EQ(-INFINITY, analysis::sinad_db(f));
}

TEST(AnalysisCompare, SequencesSideBySide) {
    const analysis::difference same = analysis::compare({1, 2, 3}, {1, 2, 3, 4});
    EXPECT_EQ(3u, same.compared);
    EXPECT_EQ(0u, same.differing);
    EXPECT_EQ(3u, same.first);
    EXPECT_EQ(INFINITY, same.ratio_db);

    const analysis::difference two = analysis::compare({10, 20, 30, 40}, {10, 21, 30, 37});
    EXPECT_EQ(2u, two.differing);
    EXPECT_EQ(1u, two.first);
    EXPECT_EQ(3, two.largest);
    EXPECT_NEAR(10 * std::log10(3000 / 10.0), two.ratio_db, 1e-12);

    // A sine against itself a frame late: the error is 2 sin(pi f / rate) of its level.
    const double rate = 48000;
    const analysis::difference late =
        analysis::compare(sine(48000, rate, 997, 1, 1 / rate), sine(48000, rate, 997, 1));
    EXPECT_NEAR(-db(2 * std::sin(M_PI * 997 / rate)), late.ratio_db, 1e-3);
}

TEST(AnalysisSamples, OneChannelOfInterleavedFrames) {
    const std::vector<int16_t> s = {1, -1, 2, -2, 3, -3, 4, -4};
    EXPECT_EQ((std::vector<double>{-2, -3}), analysis::channel(s, 2, 1, 1, 2));
    EXPECT_EQ((std::vector<double>{3, 4}), analysis::channel(s, 2, 0, 2));
    EXPECT_TRUE(analysis::channel(s, 2, 0, 4).empty());
    EXPECT_TRUE(analysis::channel(s, 2, 2).empty());
    EXPECT_TRUE(analysis::channel(s, 0, 0).empty());
}

}  // namespace
