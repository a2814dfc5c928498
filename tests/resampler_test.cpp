// The sample-rate converter through its C interface: argument checks, chunking,
// frame counts, the provider path, and what the filter promises per quality level.

#include "platform/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

#include "analysis/compare.h"
#include "analysis/samples.h"
#include "analysis/tone_fit.h"
#include "resampler/create.h"
#include "resampler/kernel.h"
#include "resampler/quality.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The handle comes from the library, so it has to go back through release_resampler; a plain
// delete would bypass it. unique_ptr skips the call when it holds null.
struct release_deleter {
    void operator()(resampler_itfe* r) const { release_resampler(r); }
};
using converter_ptr = std::unique_ptr<resampler_itfe, release_deleter>;

// A failed create is recorded but does not stop the test, because a gtest ASSERT cannot be used in
// a function that returns a value. The wrapped pointer may then be null, and callers use it
// without checking.
converter_ptr make(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                   uint32_t quality = RESAMPLER_QUALITY_DEFAULT,
                   resampler_buffer_provider* provider = nullptr) {
    resampler_itfe* r = nullptr;
    EXPECT_EQ(0, create_resampler(in_rate, out_rate, channels, quality, provider, &r));
    return converter_ptr(r);
}

struct rate_pair {
    uint32_t in, out;
};

// gtest finds this overload by argument lookup and prints a failing case's parameter with it,
// instead of dumping raw bytes.
void PrintTo(const rate_pair& p, std::ostream* os) { *os << p.in << "->" << p.out; }

// out/in reduced, for the frame counts the converter promises.
struct ratio {
    uint64_t up, down;
    // Dividing by the gcd gives the smallest whole steps: 44100->48000 has gcd 300, so up is 160
    // and down is 147, while 44100->47999 reduces no further than 6857/6300.
    explicit ratio(rate_pair p) {
        const uint32_t g = std::gcd(p.in, p.out);
        up = p.out / g;
        down = p.in / g;
    }
    // Adding down - 1 before the integer division rounds up: 3000 frames at 160/147 are 3265.3
    // output frames, so the result is 3266. Zero input frames give zero.
    uint64_t ceil_out(uint64_t in_frames) const { return (in_frames * up + down - 1) / down; }
};

// Deterministic noise in [-1, 1).
struct lcg {
    // The fixed seed makes each new generator replay the same sequence, so a signal built twice
    // with the same arguments is identical and two conversions can be compared sample by sample.
    uint32_t state = 12345;
    double next() {
        // Unsigned arithmetic wraps modulo 2^32, which is the modulus the generator relies on.
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits: 0 maps to -1, and the largest value, 2^24 - 1, lands just under
        // 1.
        return (state >> 8) / double(1 << 23) - 1;
    }
};

// Clamping comes before the cast, so a value beyond 16 bits saturates instead of wrapping. lround
// sends halves away from zero (0.5 to 1), unlike the kernels' rounding, which is tested separately
// below.
int16_t to_sample(double v) {
    return int16_t(std::lround(std::min(32767.0, std::max(-32768.0, v))));
}

// Channel c carries the tone scaled by (1 - 2c): a swapped or mixed channel shows.
std::vector<int16_t> tone(size_t frames, unsigned channels, double freq, double rate,
                          double amplitude, double dither_lsb = 0) {
    std::vector<int16_t> out(frames * channels);
    lcg noise;
    for (size_t n = 0; n < frames; ++n) {
        const double v = amplitude * 32767 * std::sin(2 * kPi * freq * n / rate);
        for (unsigned c = 0; c < channels; ++c) {
            // Drawn separately for each channel, so the channels' dither differs. With dither_lsb
            // at 1 it stays within one LSB either way and breaks the tie between rounding error
            // and tone, which would otherwise gather into spurious lines. At the default 0 the
            // tone is rounded plainly.
            const double d = dither_lsb * (noise.next() + noise.next()) / 2;  // triangular
            out[n * channels + c] = to_sample((c == 0 ? v : -v) + d);
        }
    }
    return out;
}

// A mix of tones and noise: every phase and tap matters.
std::vector<int16_t> busy_signal(size_t frames, unsigned channels, double rate) {
    std::vector<int16_t> out(frames * channels);
    lcg noise;
    for (size_t n = 0; n < frames; ++n)
        for (unsigned c = 0; c < channels; ++c)
            out[n * channels + c] = to_sample(
                9000 * std::sin(2 * kPi * (440 + 300 * c) * n / rate) + 9000 * noise.next());
    return out;
}

// Least-squares amplitudes (in LSB) of sines at the given frequencies, fitted
// together so strong tones do not leak into the estimate of weak ones.
std::vector<double> tone_levels(const std::vector<double>& y, double rate,
                                const std::vector<double>& freqs) {
    // Callers pick results by position, [0] for the first frequency and back() for the last, so
    // the levels must stay in the order of freqs.
    std::vector<double> levels;
    for (const analysis::tone& t : analysis::fit_tones(y, rate, freqs).tones)
        levels.push_back(t.amplitude);
    return levels;
}

// peak * sin(2 pi freq (n / rate - delay_s)) for count frames from frame first.
std::vector<double> ideal_tone(size_t first, size_t count, double rate, double freq, double peak,
                               double delay_s) {
    // Time runs from frame `first`, not from zero, so a reference for output whose start was
    // dropped still lines up with the original time axis.
    std::vector<double> y(count);
    for (size_t i = 0; i < count; ++i)
        y[i] = peak * std::sin(2 * kPi * freq * ((first + i) / rate - delay_s));
    return y;
}

// For amplitude ratios, not powers: 0.5 gives about -6 dB. A ratio of 0 gives minus infinity,
// which still passes an upper limit on leakage.
double db(double ratio_value) { return 20 * std::log10(ratio_value); }

// Feeds `in` in blocks of in_block frames with room for out_room frames per call,
// then drains what the input already allows; returns everything produced.
std::vector<int16_t> run_blocks(resampler_itfe* r, const std::vector<int16_t>& in,
                                unsigned channels, size_t in_block, size_t out_room) {
    std::vector<int16_t> out, buf(out_room * channels);
    const size_t frames = in.size() / channels;
    size_t pos = 0;
    for (;;) {
        // Both counts go in as limits and come back as results: n is frames offered, then frames
        // taken; m is room, then frames made. They must be set afresh for each call.
        size_t n = std::min(in_block, frames - pos), m = out_room;
        EXPECT_EQ(0, r->resample_from_input(r, const_cast<int16_t*>(in.data()) + pos * channels, &n,
                                            buf.data(), &m));
        out.insert(out.end(), buf.begin(), buf.begin() + m * channels);
        // Advancing by what was taken, not by what was offered, presents the rest of a block again
        // when the output room ran out first.
        pos += n;
        // Once the input is used up n stays 0, but calls go on until no output comes either. A
        // converter that stalled early would end the loop here too, which is why the position is
        // checked afterwards.
        if (n == 0 && m == 0) break;
    }
    EXPECT_EQ(frames, pos) << "input left unconsumed";
    return out;
}

// All of `in` in one call with the promised room.
std::vector<int16_t> one_shot(resampler_itfe* r, const std::vector<int16_t>& in, unsigned channels,
                              rate_pair p) {
    // The spare frame keeps room from being the limit: 3000 frames at 44100->48000 get room for
    // 3267 and should make 3266.
    size_t n = in.size() / channels, m = ratio(p).ceil_out(n) + 1;
    // Saved because the call overwrites n with the frames taken.
    const size_t frames = n;
    std::vector<int16_t> out(m * channels);
    EXPECT_EQ(0, r->resample_from_input(r, const_cast<int16_t*>(in.data()), &n, out.data(), &m));
    EXPECT_EQ(frames, n) << "room of ceil(N * out / in) + 1 must take all the input";
    // Cuts the buffer to the frames really made, so callers that compare sizes also check the
    // count.
    out.resize(m * channels);
    return out;
}

// Serves a signal in pieces of at most `piece` frames, or fails after `fail_after`.
struct test_provider {
    // Must stay at offset zero: get and release receive a pointer to this member and cast it back
    // to the whole object.
    resampler_buffer_provider itfe;  // first, as the converter sees it
    std::vector<int16_t> signal;
    unsigned channels;
    // pos is the first frame not yet consumed and handed is the size of the last piece. The
    // SIZE_MAX default means the provider does not fail.
    size_t piece, pos = 0, fail_after = SIZE_MAX, handed = 0;
    // gets counts the calls that returned success, since those are the ones a release has to
    // answer; the tests compare it with releases.
    int fail_with = 0, gets = 0, releases = 0;

    test_provider(std::vector<int16_t> s, unsigned ch, size_t piece_frames)
        : itfe{get, release}, signal(std::move(s)), channels(ch), piece(piece_frames) {}

    static int get(resampler_buffer_provider* p, resampler_buffer* b) {
        auto* self = reinterpret_cast<test_provider*>(p);
        if (self->pos >= self->fail_after) {
            b->raw = nullptr;
            b->frame_count = self->handed = 0;
            // A failure with an error code owes no release and is not counted. With fail_with at 0
            // this is an empty success, which does owe one.
            self->gets += self->fail_with == 0;
            return self->fail_with;
        }
        const size_t left = self->signal.size() / self->channels - self->pos;
        EXPECT_GT(b->frame_count, 0u) << "asked for nothing";
        // The last bound stops a piece from crossing the failure point: with fail_after 1000 and
        // pieces of 300, the fourth piece is at most 100 frames. Past the end of the signal, left
        // is 0 and the call succeeds with an empty piece.
        self->handed = std::min({b->frame_count, self->piece, left, self->fail_after - self->pos});
        b->i16 = self->signal.data() + self->pos * self->channels;
        b->frame_count = self->handed;
        ++self->gets;
        return 0;
    }
    static void release(resampler_buffer_provider* p, resampler_buffer* b) {
        auto* self = reinterpret_cast<test_provider*>(p);
        EXPECT_LE(b->frame_count, self->handed) << "released more than was handed out";
        // Moves by the frames released, not those handed out, so the unused tail of a piece is
        // served again by the next get.
        self->pos += b->frame_count;
        ++self->releases;
    }
};

// The ends of the range: a 768 kHz DAC fed at 44100 Hz, and a voice rate from it.
const rate_pair kPairs[] = {{44100, 48000}, {48000, 44100}, {44100, 8000},  {48000, 16000},
                            {8000, 48000},  {44100, 47999}, {11025, 48000}, {44100, 768000},
                            {768000, 8000}};

// --- arguments ---

TEST(ResamplerCreate, RejectsWhatItCannotServe) {
    struct bad {
        uint32_t in, out, channels, quality;
    } const cases[] = {{0, 48000, 2, 4},      {48000, 0, 2, 4},      {768001, 48000, 2, 4},
                       {48000, 768001, 2, 4}, {7999, 48000, 2, 4},   {44100, 48000, 0, 4},
                       {44100, 48000, 3, 4},  {44100, 48000, 2, 11}, {44100, 44100, 2, 11}};
    // Most rows break one argument, with rates one step outside the accepted 8000 to 768000. The
    // last has equal rates and a bad quality, so a pair that needs no filtering must still have
    // its quality checked.
    for (const bad& c : cases) {
        // Its own address serves as a value that is neither null nor a converter, so writing
        // either one on failure would show. It is compared and not dereferenced.
        resampler_itfe* sentinel = reinterpret_cast<resampler_itfe*>(&sentinel);
        resampler_itfe* r = sentinel;
        EXPECT_EQ(-EINVAL, create_resampler(c.in, c.out, c.channels, c.quality, nullptr, &r))
            << c.in << "->" << c.out << " ch " << c.channels << " q " << c.quality;
        EXPECT_EQ(sentinel, r) << "out written on failure";
    }
    EXPECT_EQ(-EINVAL, create_resampler(44100, 48000, 2, 4, nullptr, nullptr));
    for (uint32_t rate : {8000u, 768000u}) EXPECT_NE(nullptr, make(rate, 48000, 1));
}

TEST(ResamplerCalls, NullArgumentsAndMissingProvider) {
    converter_ptr r = make(44100, 48000, 2);
    int16_t in[8] = {}, out[8] = {};
    size_t n = 2, m = 2;
    // A null input must also zero both counts, so a caller that ignores the error does not see
    // frames taken or made. The next three calls therefore run with zero counts and must still
    // report the null pointer.
    EXPECT_EQ(-EINVAL, r->resample_from_input(r.get(), nullptr, &n, out, &m));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0u, m);
    EXPECT_EQ(-EINVAL, r->resample_from_input(r.get(), in, nullptr, out, &m));
    EXPECT_EQ(-EINVAL, r->resample_from_input(r.get(), in, &n, nullptr, &m));
    EXPECT_EQ(-EINVAL, r->resample_from_input(r.get(), in, &n, out, nullptr));
    // Set back to 2, because the earlier failure left 0 and the check below would pass without the
    // call writing anything.
    m = 2;
    EXPECT_EQ(-EINVAL, r->resample_from_provider(r.get(), out, &m)) << "made without a provider";
    EXPECT_EQ(0u, m);
}

TEST(ResamplerCalls, EqualRatesCopy) {
    const std::vector<int16_t> in = busy_signal(300, 2, 48000);
    converter_ptr r = make(48000, 48000, 2);
    EXPECT_EQ(0, r->delay_ns(r.get()));
    // Room of 5 against blocks of 7 leaves input over on each full block, so the copy has to
    // report partial consumption correctly as well.
    EXPECT_EQ(in, run_blocks(r.get(), in, 2, 7, 5));
}

// --- chunking and counts ---

class ResamplerPair : public testing::TestWithParam<rate_pair> {};
INSTANTIATE_TEST_SUITE_P(Pairs, ResamplerPair, testing::ValuesIn(kPairs));

TEST_P(ResamplerPair, ChunkedEqualsOneShot) {
    const rate_pair p = GetParam();
    // The first four splits offer ample room, so input is the limit; the last three have too
    // little room, so output must stop partway and resume. A lost phase or history sample at
    // either boundary breaks the equality.
    const struct {
        size_t in_block, room;
    } splits[] = {{1, 1000}, {7, 1000}, {253, 1000}, {1000, 2000}, {1000, 7}, {253, 1}, {7, 3}};
    for (unsigned channels : {1u, 2u}) {
        const std::vector<int16_t> in = busy_signal(3000, channels, p.in);
        const std::vector<int16_t> whole =
            one_shot(make(p.in, p.out, channels).get(), in, channels, p);
        ASSERT_EQ(ratio(p).ceil_out(3000) * channels, whole.size());
        for (const auto& s : splits) {
            // A fresh converter for each split, as filter history and phase would carry over from
            // the last. The temporary lives to the end of the full expression, so its raw pointer
            // holds for the whole run.
            const std::vector<int16_t> got =
                run_blocks(make(p.in, p.out, channels).get(), in, channels, s.in_block, s.room);
            EXPECT_EQ(whole, got) << channels << " ch, blocks of " << s.in_block << ", room "
                                  << s.room;
        }
    }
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
        // Output frame k falls at input position k * down / up, so the last of `room` frames needs
        // the input up to that floor, plus one for counting from zero. At 160/147 with room 100:
        // 99 * 147 / 160 is 90, so 91 frames are taken.
        EXPECT_EQ((room - 1) * q.down / q.up + 1, n) << "room " << room;
    }
    converter_ptr r = make(p.in, p.out, 1, 0);
    const std::vector<int16_t> block(1021, 100);  // odd size: no block lines up with the ratio
    std::vector<int16_t> out(q.ceil_out(block.size()) + 1);
    uint64_t fed = 0, made = 0;
    for (int i = 0; i < 400; ++i) {
        size_t n = block.size(), m = out.size();
        ASSERT_EQ(0, r->resample_from_input(r.get(), const_cast<int16_t*>(block.data()), &n,
                                            out.data(), &m));
        ASSERT_EQ(block.size(), n);
        fed += n;
        made += m;
        // The ceiling applies to the running total, not to each block. At 160/147 one block of
        // 1021 makes 1112 frames and two make 2223, not 2224; rounding each block up would drift.
        ASSERT_EQ(q.ceil_out(fed), made) << "after " << fed << " frames";
    }
}

TEST_P(ResamplerPair, ProviderEqualsInput) {
    const rate_pair p = GetParam();
    const std::vector<int16_t> in = busy_signal(3000, 2, p.in);
    const std::vector<int16_t> want = one_shot(make(p.in, p.out, 2).get(), in, 2, p);
    for (size_t piece : {size_t(1), size_t(37), size_t(5000)}) {
        // Declared before the converter so that it is destroyed after it, since the converter is
        // given a pointer into this object.
        test_provider prov(in, 2, piece);
        converter_ptr r = make(p.in, p.out, 2, RESAMPLER_QUALITY_DEFAULT, &prov.itfe);
        std::vector<int16_t> got;
        // Request sizes run 1, 4, 13, 40, 24, 73 and so on, never above 97, to mix small and large
        // asks. The loop stops at least two frames short of the end, so each request can be met in
        // full without running the provider dry.
        for (size_t ask = 1; got.size() / 2 + ask <= want.size() / 2 - 2; ask = ask * 3 % 97 + 1) {
            std::vector<int16_t> buf(ask * 2);
            size_t m = ask;
            ASSERT_EQ(0, r->resample_from_provider(r.get(), buf.data(), &m));
            ASSERT_EQ(ask, m);
            got.insert(got.end(), buf.begin(), buf.end());
        }
        EXPECT_EQ(prov.gets, prov.releases);
        // got is shorter than want, so this compares a prefix over the length of got.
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
    // The second signal differs from the first, so anything kept across the reset would mix into
    // it. Comparing whole vectors also catches a phase left over that changes the frame count.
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
        // More than the input can fill: 1000 frames at 160/147 allow 1089, so the call is bound to
        // reach the failure.
        std::vector<int16_t> out(3000);
        size_t m = out.size();
        // The provider's own error comes back unchanged, while a success with no frames turns into
        // -ENODATA. In both cases m still reports the frames made before the stop.
        EXPECT_EQ(error != 0 ? error : -ENODATA,
                  r->resample_from_provider(r.get(), out.data(), &m));
        EXPECT_EQ(prov.gets, prov.releases);
        // Every frame the 1000 inputs allow came out, and nothing else.
        EXPECT_EQ(ratio(p).ceil_out(1000), m);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + m, want.begin()));
    }
}

// --- signal ---

TEST(ResamplerSignal, ConstantsComeOutExact) {
    for (uint32_t quality : {0u, 4u, 10u})
        for (int16_t level : {int16_t(1000), int16_t(-1000), int16_t(32767), int16_t(-32768)}) {
            // 6000 input frames make 6531 output frames, so the range checked below ends well
            // before the last output. Each filter phase must sum to the same gain: at full scale
            // an error of about 1.5e-5 already moves the result half an LSB.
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
            // 16383 doubles to 32766, which still fits int16_t, so full is exactly twice half and
            // only the converter can clip. The square's sharp edges make the filter overshoot.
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
            // Rounding the half-scale output is off by up to 0.5, which doubling makes 1; the
            // full-scale output adds 0.5 of its own. That 1.5 fits within the tolerance of 2.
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
    // Drops twice the delay plus 8 frames at both ends, where the filter still reaches into the
    // silence before the signal or lacks input after it.
    const size_t skip = size_t(2 * delay_s * p.out) + 8, end = ratio(p).ceil_out(frames) - skip;
    for (unsigned c = 0; c < 2; ++c) {
        std::vector<double> y = analysis::channel(out, 2, c, skip);
        y.resize(end - skip);
        // Negative for channel 1, matching the inverted tone, so swapped channels fail the
        // comparison. The level check below needs the absolute value, as the logarithm of a
        // negative ratio is undefined.
        const double peak = (c == 0 ? 1 : -1) * amplitude * 32767;
        // The reference is built from the stated delay and the known level, not fitted to the
        // output, so an error in either lowers the ratio just as distortion does.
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
    // Input frame 1000 at 44100 Hz falls at output position 1088.4 at 48000 Hz before the delay is
    // added. The true peak can lie between output frames, hence the tolerance of one.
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

class ResamplerLevel : public testing::TestWithParam<level_case> {};

std::vector<level_case> level_cases() {
    std::vector<level_case> cases;
    for (uint32_t q = 0; q < korvane_rs::kQualityLevels; ++q)
        for (rate_pair p :
             {rate_pair{48000, 44100}, rate_pair{44100, 48000}, rate_pair{44100, 47999}})
            cases.push_back({q, p});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Levels, ResamplerLevel, testing::ValuesIn(level_cases()));

// A tone 2% beyond the lower Nyquist (going down), or the image 2% beyond it of
// a tone 2% below it (going up), is rejected by the level's stated attenuation;
// a tone at the passband edge passes within the stated flatness.
TEST_P(ResamplerLevel, MeetsItsPromise) {
    const korvane_rs::quality_row& row = korvane_rs::kQuality[GetParam().quality];
    const rate_pair p = GetParam().pair;
    const double nyquist = std::min(p.in, p.out) / 2.0, amplitude = 0.9;
    const bool down = p.out < p.in;
    const size_t frames = p.in;

    const double probe = nyquist * (down ? 1.02 : 0.98);
    // Going 48000->44100, the probe at 22491 Hz folds to 21609 Hz. Going 44100->48000, the probe
    // at 21609 Hz has its image at 22491 Hz. Both land inside the output band, where they can be
    // measured.
    const double lands = down ? p.out - probe : p.in - probe;  // the alias, or the image
    const std::vector<int16_t> in = tone(frames, 1, probe, p.in, amplitude, 1.0);
    converter_ptr r = make(p.in, p.out, 1, GetParam().quality);
    const size_t skip = size_t(2e-9 * r->delay_ns(r.get()) * p.out) + 8;
    const std::vector<double> y = analysis::channel(one_shot(r.get(), in, 1, p), 1, 0, skip);
    // Going up, the wanted tone is present at full strength and must be fitted along with the weak
    // image. The unwanted frequency comes last either way, so back() picks it.
    const std::vector<double> freqs =
        down ? std::vector<double>{lands} : std::vector<double>{probe, lands};
    const double leak = tone_levels(y, p.out, freqs).back();
    EXPECT_LE(db(leak / (amplitude * 32767)), -row.stop_db) << "at " << lands << " Hz";

    const double edge = nyquist * row.pass_edge;
    // Needs a new converter, since r still holds the probe tone's history. Pair and quality are
    // the same, so the skip worked out from r's delay applies here too.
    const std::vector<double> y2 =
        analysis::channel(one_shot(make(p.in, p.out, 1, GetParam().quality).get(),
                            tone(frames / 4, 1, edge, p.in, 0.5), 1, p),
                   1, 0, skip);
    const std::vector<double> pass =
        down ? std::vector<double>{edge} : std::vector<double>{edge, p.in - edge};
    const double gain = db(tone_levels(y2, p.out, pass)[0] / (0.5 * 32767));
    EXPECT_LE(std::abs(gain), row.pass_db + 0.002) << "at " << edge << " Hz";  // + measuring error
}

// --- kernels ---

class ResamplerKernel : public testing::TestWithParam<const korvane_rs::kernel*> {
  protected:
    void SetUp() override {
        const korvane_rs::kernel& k = *GetParam();
        // Any needed feature bit that the CPU lacks skips the test before its body runs; executing
        // such a kernel would hit an illegal instruction.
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
// Also names each test after its kernel. gtest accepts only letters, digits and underscores there
// and wants the names unique, so kernel names have to follow that.
INSTANTIATE_TEST_SUITE_P(Kernels, ResamplerKernel, testing::ValuesIn(vector_kernels()),
                         [](const testing::TestParamInfo<const korvane_rs::kernel*>& i) {
                             return std::string(i.param->name);
                         });

converter_ptr make_forced(rate_pair p, uint32_t channels, uint32_t quality, uint32_t features,
                          const char* want_kernel) {
    resampler_itfe* r = nullptr;
    EXPECT_EQ(0, korvane_rs::create_converter(p.in, p.out, channels, quality, nullptr, features,
                                              &r));
    // Confirms the requested kernel was really chosen. Without this, a fallback to scalar would
    // compare the reference with itself and pass.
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
        // Rounding error grows with the sum of the absolute products, not with the result, which
        // can cancel to nearly zero. Scaling the tolerance by this sum keeps it fair for each
        // length.
        for (size_t i = 0; i < n; ++i) bound += std::abs(double(x[i + 1]) * h[i]);
        const float want = korvane_rs::kKernelScalar.dot(x.data() + 1, h, n);
        const float got = k.dot(x.data() + 1, h, n);
        // A fused multiply-add rounds once where separate steps round twice, so small differences
        // are expected. Other kernels must match bit for bit, and as float addition depends on
        // order, they have to group their sums to the scalar result.
        if (k.fused)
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
    // Both kernels are held to the written values, not just to each other, so a mistake they share
    // still fails. For example, 32766.5 goes to the even 32766, and 32767.6 would round to 32768
    // and saturates at 32767.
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
// counts and row lengths of 8, 64, 136 and more.
TEST_P(ResamplerKernel, ConversionMatchesScalar) {
    const korvane_rs::kernel& k = *GetParam();
    for (const rate_pair p : {rate_pair{44100, 48000}, rate_pair{44100, 47999},
                              rate_pair{48000, 16000}, rate_pair{48000, 44100}})
        for (uint32_t channels : {1u, 2u})
            for (uint32_t quality : {0u, 3u, 4u}) {
                const std::vector<int16_t> in = busy_signal(2000, channels, p.in);
                // A feature mask of 0 forces the scalar kernel. A 253-frame block makes at most
                // 276 frames at 160/147, so the room of 300 does not limit these runs.
                const std::vector<int16_t> want = run_blocks(
                    make_forced(p, channels, quality, 0, "scalar").get(), in, channels, 253, 300);
                const std::vector<int16_t> got = run_blocks(
                    make_forced(p, channels, quality, k.needs, k.name).get(), in, channels, 253,
                    300);
                ASSERT_EQ(want.size(), got.size());
                size_t differ = 0;
                for (size_t i = 0; i < want.size(); ++i) {
                    differ += want[i] != got[i];
                    ASSERT_NEAR(want[i], got[i], k.fused ? 1 : 0)
                        << p.in << "->" << p.out << " " << channels << " ch q" << quality
                        << " sample " << i;
                }
                // Limits how often a fused kernel may differ, since a steady bias of one LSB would
                // pass the check on each sample. For 2177 output samples the limit is 21.
                EXPECT_LE(differ, want.size() / 100) << "a rounding apart too often";
            }
}

TEST(ResamplerKernelPick, CreateUsesTheBestTheCpuHas) {
    // Goes through the public create call, with no feature mask passed, so it checks the choice
    // ordinary callers get.
    converter_ptr r = make(44100, 48000, 2);
    EXPECT_STREQ(korvane_rs::pick_kernel(korvane_rs::cpu_features()).name,
                 korvane_rs::kernel_name(r.get()));
    EXPECT_STREQ("scalar", korvane_rs::pick_kernel(0).name);
}

}  // namespace
