// The converter's contract through its C interface: what it refuses, and the
// exact frame counts it takes and makes.

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/resampler.h"
#include "tests/support/converter_fixture.h"

namespace korvane_test {
namespace {

// The cases cover a zero rate on either side, rates just outside 8000 to 768000, channel counts
// other than 1 and 2, and a quality above the range. The last case has equal rates, which need no
// filter, yet its quality is still checked.
TEST(ResamplerCreate, RejectsWhatItCannotServe) {
    struct bad {
        uint32_t in, out, channels, quality;
    } const cases[] = {{0, 48000, 2, 4},      {48000, 0, 2, 4},      {768001, 48000, 2, 4},
                       {48000, 768001, 2, 4}, {7999, 48000, 2, 4},   {44100, 48000, 0, 4},
                       {44100, 48000, 3, 4},  {44100, 48000, 2, 11}, {44100, 44100, 2, 11}};
    for (const bad& c : cases) {
        // The sentinel is a non-null address that no converter can have, so storing either null or
        // a new object on failure would be noticed.
        resampler_itfe* sentinel = reinterpret_cast<resampler_itfe*>(&sentinel);
        resampler_itfe* r = sentinel;
        EXPECT_EQ(-EINVAL, create_resampler(c.in, c.out, c.channels, c.quality, nullptr, &r))
            << c.in << "->" << c.out << " ch " << c.channels << " q " << c.quality;
        EXPECT_EQ(sentinel, r) << "out written on failure";
    }
    EXPECT_EQ(-EINVAL, create_resampler(44100, 48000, 2, 4, nullptr, nullptr));
    // Both limits are inclusive: 7999 and 768001 are refused above, 8000 and 768000 are accepted.
    for (uint32_t rate : {8000u, 768000u}) EXPECT_NE(nullptr, make(rate, 48000, 1));
}

// Each pointer of a conversion call left out in turn: -EINVAL, and the counts
// that are there read zero.
TEST(ResamplerCalls, NullArgumentsAndMissingProvider) {
    converter_ptr r = make(44100, 48000, 2);
    int16_t in[8] = {}, out[8] = {};
    const struct {
        const char* missing;
        bool in, in_frames, out, out_frames;
    } rows[] = {{"in", false, true, true, true},
                {"in_frames", true, false, true, true},
                {"out", true, true, false, true},
                {"out_frames", true, true, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.missing);
        // Both counts start nonzero, so a zero afterwards must have been written by the call.
        size_t n = 2, m = 2;
        EXPECT_EQ(-EINVAL, r->resample_from_input(r.get(), row.in ? in : nullptr,
                                                  row.in_frames ? &n : nullptr,
                                                  row.out ? out : nullptr,
                                                  row.out_frames ? &m : nullptr));
        if (row.in_frames) {
            EXPECT_EQ(0u, n);
        }
        if (row.out_frames) {
            EXPECT_EQ(0u, m);
        }
    }
    size_t m = 2;
    // The arguments are valid here; the call is refused because the converter was created with a
    // null provider.
    EXPECT_EQ(-EINVAL, r->resample_from_provider(r.get(), out, &m)) << "made without a provider";
    EXPECT_EQ(0u, m);
}

// At equal rates samples pass through unchanged and without delay. Blocks of 7 with room for 5
// cannot be finished in one call, so the copy must also respect both counts.
TEST(ResamplerCalls, EqualRatesCopy) {
    const std::vector<int16_t> in = busy_signal(300, 2, 48000);
    converter_ptr r = make(48000, 48000, 2);
    EXPECT_EQ(0, r->delay_ns(r.get()));
    EXPECT_EQ(in, run_blocks(r.get(), in, 2, 7, 5));
}

TEST_P(ResamplerPair, FrameCountsAreExact) {
    const rate_pair p = GetParam();
    const ratio q(p);
    // With room for m frames, a fresh converter takes exactly the input those m need.
    for (size_t room : {1, 7, 100}) {
        converter_ptr fresh = make(p.in, p.out, 1, 0);
        std::vector<int16_t> in(20000), out(room);
        size_t n = in.size(), m = room;
        ASSERT_EQ(0, fresh->resample_from_input(fresh.get(), in.data(), &n, out.data(), &m));
        EXPECT_EQ(room, m);
        // The last output, number room - 1, starts from input index (room - 1) x down / up,
        // rounded down, and the 1 turns that index into a count. From 44100 to 48000 the ratio is
        // 160 up and 147 down, so room for 100 takes 99 x 147 / 160 = 90, plus 1, or 91 frames.
        EXPECT_EQ((room - 1) * q.down / q.up + 1, n) << "room " << room;
    }
    converter_ptr r = make(p.in, p.out, 1, 0);
    const std::vector<int16_t> block(1021, 100);  // odd size: no block lines up with the ratio
    // The spare frame of room lets a surplus output frame show up in the count instead of being
    // cut off by the buffer.
    std::vector<int16_t> out(q.ceil_out(block.size()) + 1);
    uint64_t fed = 0, made = 0;
    for (int i = 0; i < 400; ++i) {
        size_t n = block.size(), m = out.size();
        ASSERT_EQ(0, r->resample_from_input(r.get(), const_cast<int16_t*>(block.data()), &n,
                                            out.data(), &m));
        ASSERT_EQ(block.size(), n);
        fed += n;
        made += m;
        // The check is on running totals, so rounding must not build up. From 44100 to 48000, 1021
        // frames make 1112 and 2042 make 2223, so the second block adds only 1111.
        ASSERT_EQ(q.ceil_out(fed), made) << "after " << fed << " frames";
    }
}

}  // namespace
}  // namespace korvane_test
