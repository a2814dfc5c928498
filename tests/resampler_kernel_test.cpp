// Each vector kernel against the scalar reference: its dot products, its rounding,
// and whole conversions; and which kernel a converter gets.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/resampler.h"
#include "resampler/converter.h"
#include "resampler/create.h"
#include "resampler/kernel.h"
#include "tests/support/converter_fixture.h"

namespace korvane_test {
namespace {

class ResamplerKernel : public testing::TestWithParam<const korvane_rs::kernel*> {
  protected:
    void SetUp() override {
        const korvane_rs::kernel& k = *GetParam();
        if ((k.needs & ~korvane_rs::cpu_features()) != 0)
            GTEST_SKIP() << "this CPU lacks " << k.name;
    }
};

std::vector<const korvane_rs::kernel*> vector_kernels() {
    const korvane_rs::kernel_list all = korvane_rs::all_kernels();
    std::vector<const korvane_rs::kernel*> out;
    for (size_t i = 0; i < all.count; ++i)
        if (all.entries[i] != &korvane_rs::kKernelScalar) out.push_back(all.entries[i]);
    if (out.empty()) out.push_back(&korvane_rs::kKernelScalar);  // keeps the suite instantiated
    return out;
}
INSTANTIATE_TEST_SUITE_P(Kernels, ResamplerKernel, testing::ValuesIn(vector_kernels()),
                         [](const testing::TestParamInfo<const korvane_rs::kernel*>& i) {
                             return std::string(i.param->name);
                         });

converter_ptr make_forced(rate_pair p, uint32_t channels, uint32_t quality, uint32_t features,
                          const char* want_kernel) {
    resampler_itfe* r = nullptr;
    EXPECT_EQ(0, korvane_rs::create_converter(p.in, p.out, channels, quality, nullptr, features,
                                              &r));
    EXPECT_STREQ(want_kernel, korvane_rs::kernel_name(r));
    return converter_ptr(r);
}

// Row lengths that are not a multiple of any unrolled step, and one long row.
TEST_P(ResamplerKernel, DotMatchesScalar) {
    const korvane_rs::kernel& k = *GetParam();
    alignas(64) float h[1024];
    std::vector<float> x(1024 + 1);  // read one float off alignment, as history windows are
    lcg noise;
    for (size_t i = 0; i < 1024; ++i) {
        h[i] = float(noise.next() / 64);
        x[i + 1] = float(32767 * noise.next());
    }
    for (size_t n : {8, 16, 24, 40, 56, 136, 1024}) {
        double bound = 0;
        for (size_t i = 0; i < n; ++i) bound += std::abs(double(x[i + 1]) * h[i]);
        const float want = korvane_rs::kKernelScalar.dot(x.data() + 1, h, n);
        const float got = k.dot(x.data() + 1, h, n);
        if (k.can.fused)
            EXPECT_NEAR(want, got, bound * 1e-6) << n << " taps";
        else
            EXPECT_EQ(want, got) << n << " taps";
    }
}

// Halves go to the even neighbour and overshoot saturates, in every kernel alike.
TEST_P(ResamplerKernel, RoundingMatchesScalar) {
    const korvane_rs::kernel& k = *GetParam();
    const struct {
        float in[4];
        int16_t want[4];
    } cases[] = {
        {{0.5f, 1.5f, -0.5f, -2.5f}, {0, 2, 0, -2}},
        {{0.49f, -0.51f, 100.7f, -100.2f}, {0, -1, 101, -100}},
        {{32766.5f, 32767.4f, 32767.6f, 1e6f}, {32766, 32767, 32767, 32767}},
        {{-32767.5f, -32768.4f, -32768.6f, -1e6f}, {-32768, -32768, -32768, -32768}},
    };
    for (const auto& c : cases) {
        int16_t want[4], got[4];
        korvane_rs::kKernelScalar.round4(c.in, want);
        k.round4(c.in, got);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.want[i], want[i]) << "scalar, " << c.in[i];
            EXPECT_EQ(c.want[i], got[i]) << k.name << ", " << c.in[i];
        }
    }
}

// Whole conversions in 253-frame blocks, over both table kinds, both channel
// counts, row lengths of 8, 64, 136 and more, whole steps of 2 and 3, and (at
// quality 4 down to 8000) both stages of a cascade.
TEST_P(ResamplerKernel, ConversionMatchesScalar) {
    const korvane_rs::kernel& k = *GetParam();
    for (const rate_pair p : {rate_pair{44100, 48000}, rate_pair{44100, 47999},
                              rate_pair{48000, 16000}, rate_pair{48000, 44100},
                              rate_pair{48000, 8000}, rate_pair{44100, 8000},
                              rate_pair{32000, 44100}, rate_pair{8000, 48000},
                              rate_pair{32000, 16000}})
        for (uint32_t channels : {1u, 2u})
            for (uint32_t quality : {0u, 3u, 4u}) {
                const std::vector<int16_t> in = busy_signal(2000, channels, p.in);
                const std::vector<int16_t> want = run_blocks(
                    make_forced(p, channels, quality, 0, "scalar").get(), in, channels, 253, 300);
                const std::vector<int16_t> got = run_blocks(
                    make_forced(p, channels, quality, k.needs, k.name).get(), in, channels, 253,
                    300);
                ASSERT_EQ(want.size(), got.size());
                size_t differ = 0;
                for (size_t i = 0; i < want.size(); ++i) {
                    differ += want[i] != got[i];
                    ASSERT_NEAR(want[i], got[i], k.can.fused ? 1 : 0)
                        << p.in << "->" << p.out << " " << channels << " ch q" << quality
                        << " sample " << i;
                }
                EXPECT_LE(differ, want.size() / 100) << "a rounding apart too often";
            }
}

// A kernel whose record says it makes spread blocks gets them going up on an exact
// table, so ConversionMatchesScalar's pairs up compare them with the reference.
TEST_P(ResamplerKernel, SpreadBlocksAsTheRecordSays) {
    const korvane_rs::kernel& k = *GetParam();
    for (uint32_t channels : {1u, 2u}) {
        EXPECT_EQ(k.can.spread, k.spread[channels - 1] != nullptr) << channels << " ch";
        for (const rate_pair p : {rate_pair{44100, 48000}, rate_pair{32000, 44100}}) {
            converter_ptr r = make_forced(p, channels, 4, k.needs, k.name);
            const auto* c = reinterpret_cast<const korvane_rs::converter*>(r.get());
            EXPECT_EQ(k.can.spread, c->run == k.spread[channels - 1])
                << p.in << "->" << p.out << " " << channels << " ch";
        }
    }
}

TEST(ResamplerKernelPick, CreateUsesTheBestTheCpuHas) {
    converter_ptr r = make(44100, 48000, 2);
    EXPECT_STREQ(korvane_rs::pick_kernel(korvane_rs::cpu_features()).name,
                 korvane_rs::kernel_name(r.get()));
    EXPECT_STREQ("scalar", korvane_rs::pick_kernel(0).name);
}

}  // namespace
}  // namespace korvane_test
