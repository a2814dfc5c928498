// However the input arrives (blocks of any size, little room, a provider, a reset
// in between), the converter makes what one call with all of it makes.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/resampler.h"
#include "tests/support/converter_fixture.h"

namespace korvane_test {
namespace {

// Serves a signal in pieces of at most `piece` frames, or fails after `fail_after`.
struct test_provider {
    resampler_buffer_provider itfe;  // first, as the converter sees it
    std::vector<int16_t> signal;
    unsigned channels;
    size_t piece, pos = 0, fail_after = SIZE_MAX, handed = 0;
    int fail_with = 0, gets = 0, releases = 0;

    test_provider(std::vector<int16_t> s, unsigned ch, size_t piece_frames)
        : itfe{get, release}, signal(std::move(s)), channels(ch), piece(piece_frames) {}

    static int get(resampler_buffer_provider* p, resampler_buffer* b) {
        auto* self = reinterpret_cast<test_provider*>(p);
        if (self->pos >= self->fail_after) {
            b->raw = nullptr;
            b->frame_count = self->handed = 0;
            self->gets += self->fail_with == 0;
            return self->fail_with;
        }
        const size_t left = self->signal.size() / self->channels - self->pos;
        EXPECT_GT(b->frame_count, 0u) << "asked for nothing";
        self->handed = std::min({b->frame_count, self->piece, left, self->fail_after - self->pos});
        b->i16 = self->signal.data() + self->pos * self->channels;
        b->frame_count = self->handed;
        ++self->gets;
        return 0;
    }
    static void release(resampler_buffer_provider* p, resampler_buffer* b) {
        auto* self = reinterpret_cast<test_provider*>(p);
        EXPECT_LE(b->frame_count, self->handed) << "released more than was handed out";
        self->pos += b->frame_count;
        ++self->releases;
    }
};

TEST_P(ResamplerPair, ChunkedEqualsOneShot) {
    const rate_pair p = GetParam();
    const struct {
        size_t in_block, room;
    } splits[] = {{1, 1000}, {7, 1000}, {253, 1000}, {1000, 2000}, {1000, 7}, {253, 1}, {7, 3}};
    for (unsigned channels : {1u, 2u}) {
        const std::vector<int16_t> in = busy_signal(3000, channels, p.in);
        const std::vector<int16_t> whole =
            one_shot(make(p.in, p.out, channels).get(), in, channels, p);
        ASSERT_EQ(ratio(p).ceil_out(3000) * channels, whole.size());
        for (const auto& s : splits) {
            const std::vector<int16_t> got =
                run_blocks(make(p.in, p.out, channels).get(), in, channels, s.in_block, s.room);
            EXPECT_EQ(whole, got) << channels << " ch, blocks of " << s.in_block << ", room "
                                  << s.room;
        }
    }
}

TEST_P(ResamplerPair, ProviderEqualsInput) {
    const rate_pair p = GetParam();
    const std::vector<int16_t> in = busy_signal(3000, 2, p.in);
    const std::vector<int16_t> want = one_shot(make(p.in, p.out, 2).get(), in, 2, p);
    for (size_t piece : {size_t(1), size_t(37), size_t(5000)}) {
        test_provider prov(in, 2, piece);
        converter_ptr r = make(p.in, p.out, 2, RESAMPLER_QUALITY_DEFAULT, &prov.itfe);
        std::vector<int16_t> got;
        for (size_t ask = 1; got.size() / 2 + ask <= want.size() / 2 - 2; ask = ask * 3 % 97 + 1) {
            std::vector<int16_t> buf(ask * 2);
            size_t m = ask;
            ASSERT_EQ(0, r->resample_from_provider(r.get(), buf.data(), &m));
            ASSERT_EQ(ask, m);
            got.insert(got.end(), buf.begin(), buf.end());
        }
        EXPECT_EQ(prov.gets, prov.releases);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << "pieces of " << piece;
    }
}

TEST_P(ResamplerPair, ResetEqualsFresh) {
    const rate_pair p = GetParam();
    const std::vector<int16_t> first = busy_signal(777, 2, p.in);
    const std::vector<int16_t> second = tone(1500, 2, 1000, p.in, 0.7);
    converter_ptr r = make(p.in, p.out, 2);
    run_blocks(r.get(), first, 2, 100, 13);  // leaves history, phase and pending input
    r->reset(r.get());
    EXPECT_EQ(one_shot(make(p.in, p.out, 2).get(), second, 2, p), one_shot(r.get(), second, 2, p));
}

TEST(ResamplerProvider, StopsOnProviderFailure) {
    const rate_pair p{44100, 48000};
    const std::vector<int16_t> in = busy_signal(4000, 1, p.in);
    const std::vector<int16_t> want = one_shot(make(p.in, p.out, 1).get(), in, 1, p);
    // A failure, and a success that hands back nothing, both after 1000 frames.
    for (int error : {-EIO, 0}) {
        test_provider prov(in, 1, 300);
        prov.fail_after = 1000;
        prov.fail_with = error;
        converter_ptr r = make(p.in, p.out, 1, RESAMPLER_QUALITY_DEFAULT, &prov.itfe);
        std::vector<int16_t> out(3000);
        size_t m = out.size();
        EXPECT_EQ(error != 0 ? error : -ENODATA,
                  r->resample_from_provider(r.get(), out.data(), &m));
        EXPECT_EQ(prov.gets, prov.releases);
        // Every frame the 1000 inputs allow came out, and nothing else.
        EXPECT_EQ(ratio(p).ceil_out(1000), m);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + m, want.begin()));
    }
}

// Once the provider has run dry, a call still makes what the frames already
// taken allow, however many more it asks for: going up by 96, 100 frames make
// 9600, and the 50 left after 9550 come out of a call that asks for 100.
TEST(ResamplerProvider, RunningDryStillMakesWhatTheInputAllows) {
    const rate_pair p{8000, 768000};
    const std::vector<int16_t> in = busy_signal(100, 1, p.in);
    const std::vector<int16_t> want = one_shot(make(p.in, p.out, 1).get(), in, 1, p);
    ASSERT_EQ(ratio(p).ceil_out(100), want.size());
    for (size_t second : {size_t(50), size_t(100), size_t(1000)}) {
        test_provider prov(in, 1, 100);
        converter_ptr r = make(p.in, p.out, 1, RESAMPLER_QUALITY_DEFAULT, &prov.itfe);
        std::vector<int16_t> out(9550 + second);
        size_t m = 9550;
        ASSERT_EQ(0, r->resample_from_provider(r.get(), out.data(), &m));
        ASSERT_EQ(9550u, m);
        m = second;
        const int status = r->resample_from_provider(r.get(), out.data() + 9550, &m);
        EXPECT_EQ(std::min<size_t>(second, 50), m) << "asking for " << second;
        EXPECT_EQ(second <= 50 ? 0 : -ENODATA, status) << "asking for " << second;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 9550 + m, want.begin()));
        EXPECT_EQ(prov.gets, prov.releases);
    }
}

}  // namespace
}  // namespace korvane_test
