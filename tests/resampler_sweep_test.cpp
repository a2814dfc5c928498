// Every pair of the common rates, both ways, mono and stereo, at every quality
// level, on every kernel this CPU has: a tone comes out near what the level
// allows at its stated delay, and each kernel makes the scalar kernel's output. A
// plan that took a table for one it was not (a blended first stage run as an exact
// one) shows as garbage here, or as a read past the table under the sanitizers;
// and each ratio class, channel count and level reaches its own loop, so every
// loop each kernel has is held to the reference.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/samples.h"
#include "analysis/tone_fit.h"
#include "platform/resampler.h"
#include "resampler/create.h"
#include "resampler/kernel.h"
#include "resampler/quality.h"
#include "tests/support/converter_fixture.h"

namespace korvane_test {
namespace {

const uint32_t kCommonRates[] = {8000,  11025, 16000,  22050,  24000,  32000,  44100,  48000,
                                 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000};

struct sweep_case {
    rate_pair pair;
    uint32_t channels, quality;
};

void PrintTo(const sweep_case& c, std::ostream* os) {
    *os << c.pair.in << " -> " << c.pair.out << ", " << c.channels << " ch, q" << c.quality;
}

// KORVANE_SWEEP_STRIDE="a,b" keeps every a-th case at the default level and every
// b-th at the others ("a" alone: every a-th at all): under the emulator each case
// runs many times slower, the upper levels' long rows most. Odd strides take mono
// and stereo alike, and one count runs through every level, so each level keeps
// other pairs.
std::vector<sweep_case> sweep_cases() {
    size_t stride[2] = {1, 1};  // the default level's, the others'
    if (const char* asked = std::getenv("KORVANE_SWEEP_STRIDE")) {
        char* rest = nullptr;
        stride[0] = stride[1] = std::max(1l, std::strtol(asked, &rest, 10));
        if (*rest == ',') stride[1] = std::max(1l, std::strtol(rest + 1, nullptr, 10));
    }
    std::vector<sweep_case> cases;
    size_t n = 0;
    for (uint32_t quality = 0; quality < korvane_rs::kQualityLevels; ++quality)
        for (uint32_t in : kCommonRates)
            for (uint32_t out : kCommonRates)
                if (in != out)
                    for (uint32_t channels : {1u, 2u})
                        if (n++ % stride[quality == RESAMPLER_QUALITY_DEFAULT ? 0 : 1] == 0)
                            cases.push_back({{in, out}, channels, quality});
    return cases;
}

// The SINAD a level allows a 997 Hz tone: within 2 dB of the int16 bound of in
// and out (the output's rounding, and the input's as much of its band as reaches
// the output), or where the level's stopband is the nearer limit, within 3 dB of
// that, where the tone's images and aliases land: the 8 taps of level 0 leave an
// image 37.7 dB down at 8000 -> 16000. The gain is held apart, to the passband.
double sinad_allowed_db(const sweep_case& c, double peak) {
    const double noise = (1 + std::min(1.0, double(c.pair.out) / c.pair.in)) / 12;
    const double bound = 10 * std::log10(peak * peak / 2 / noise);
    return std::min(bound - 2, korvane_rs::kQuality[c.quality].stop_db - 3);
}

korvane_rs::kernel_list kernels_here() {
    static std::vector<const korvane_rs::kernel*> here;
    if (here.empty())
        for (size_t i = 0; i < korvane_rs::all_kernels().count; ++i) {
            const korvane_rs::kernel* k = korvane_rs::all_kernels().entries[i];
            if ((k->needs & ~korvane_rs::cpu_features()) == 0) here.push_back(k);
        }
    return {here.data(), here.size()};
}

converter_ptr forced(const sweep_case& c, const korvane_rs::kernel& k) {
    resampler_itfe* r = nullptr;
    EXPECT_EQ(0, korvane_rs::create_converter(c.pair.in, c.pair.out, c.channels, c.quality,
                                              nullptr, k.needs, &r));
    EXPECT_STREQ(k.name, korvane_rs::kernel_name(r));
    return converter_ptr(r);
}

class ResamplerSweep : public testing::TestWithParam<sweep_case> {};

// The shared fixture's pairs are for the other suites.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ResamplerPair);

INSTANTIATE_TEST_SUITE_P(CommonRates, ResamplerSweep, testing::ValuesIn(sweep_cases()),
                         [](const testing::TestParamInfo<sweep_case>& row) {
                             return std::to_string(row.param.pair.in) + "_to_" +
                                    std::to_string(row.param.pair.out) + "_" +
                                    std::to_string(row.param.channels) + "ch_q" +
                                    std::to_string(row.param.quality);
                         });

TEST_P(ResamplerSweep, ToneAsTheLevelAllowsAndEveryKernelAsScalar) {
    const sweep_case& c = GetParam();
    const rate_pair p = c.pair;
    const double amplitude = 0.9, freq = 997;
    const size_t frames = p.in / 4;
    const std::vector<int16_t> in = tone(frames, c.channels, freq, p.in, amplitude);
    converter_ptr scalar = forced(c, korvane_rs::kKernelScalar);
    ASSERT_NE(scalar, nullptr);
    const std::vector<int16_t> reference = one_shot(scalar.get(), in, c.channels, p);

    const korvane_rs::kernel_list here = kernels_here();
    for (size_t i = 0; i < here.count; ++i) {
        const korvane_rs::kernel& k = *here.entries[i];
        if (&k == &korvane_rs::kKernelScalar) continue;
        converter_ptr r = forced(c, k);
        ASSERT_NE(r, nullptr);
        const std::vector<int16_t> out = one_shot(r.get(), in, c.channels, p);
        ASSERT_EQ(out.size(), reference.size()) << k.name;
        // A kernel that fuses its multiply-adds rounds a sample a step apart now and
        // then, more often the longer the row; a bias would show in most.
        size_t differ = 0, apart = 0;
        for (size_t j = 0; j < out.size(); ++j) {
            differ += out[j] != reference[j];
            apart += std::abs(out[j] - reference[j]) > (k.can.fused ? 1 : 0);
        }
        EXPECT_EQ(apart, 0u) << k.name << " against scalar";
        EXPECT_LE(differ, out.size() / 20) << k.name << ": a rounding apart too often";
    }

    const double delay_s = scalar->delay_ns(scalar.get()) * 1e-9;
    const size_t skip = size_t(2 * delay_s * p.out) + 8, end = ratio(p).ceil_out(frames) - skip;
    ASSERT_GT(end, skip + 400);
    const korvane_rs::quality_row& level = korvane_rs::kQuality[c.quality];
    for (unsigned ch = 0; ch < c.channels; ++ch) {
        std::vector<double> y = analysis::channel(reference, c.channels, ch, skip);
        y.resize(end - skip);
        const analysis::tones_fit fit = analysis::fit_tones(y, p.out, {freq});
        const double peak = amplitude * 32767, period = 1 / freq;
        const double sinad = analysis::sinad_db(fit), allowed = sinad_allowed_db(c, peak);
        EXPECT_GT(sinad, allowed) << "channel " << ch << ", allowed " << allowed << " dB";
        EXPECT_LE(std::abs(20 * std::log10(fit.tones[0].amplitude / peak)), level.pass_db)
            << "channel " << ch;
        // Channel 1 carries the tone inverted: half a period on. The fit's delay
        // counts from the first sample kept.
        const double stated = std::fmod(delay_s - skip / double(p.out) + (ch == 1 ? period / 2 : 0) +
                                            10 * period, period);
        double off = std::abs(fit.tones[0].delay_s - stated);
        off = std::min(off, period - off) * p.out;
        EXPECT_LE(off, 0.01) << "channel " << ch << ": output frames from the stated delay";
    }
}

}  // namespace
}  // namespace korvane_test
