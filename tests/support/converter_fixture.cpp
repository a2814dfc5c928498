/*
 * Makes interleaved 16-bit test signals and pushes them through a converter, in blocks or in one
 * call. Around each conversion call the same two variables carry frame counts both ways: what is
 * offered before it, what was taken and made after it. Statuses and leftover input are checked
 * with gtest expectations, which record a failure and let the helper go on.
 */
#include "tests/support/converter_fixture.h"

#include <algorithm>
#include <cmath>

namespace korvane_test {

converter_ptr make(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t quality,
                   resampler_buffer_provider* provider) {
    resampler_itfe* r = nullptr;
    EXPECT_EQ(0, create_resampler(in_rate, out_rate, channels, quality, provider, &r));
    return converter_ptr(r);
}

void PrintTo(const rate_pair& p, std::ostream* os) { *os << p.in << "->" << p.out; }

namespace {

// Clamps before the cast, since a value outside 16 bits would wrap there: 40000.0 gives 32767, not
// -25536.
int16_t to_sample(double v) {
    return int16_t(std::lround(std::min(32767.0, std::max(-32768.0, v))));
}

const rate_pair kPairs[] = {{44100, 48000}, {48000, 44100}, {44100, 8000},  {48000, 16000},
                            {8000, 48000},  {44100, 47999}, {11025, 48000}, {44100, 768000},
                            {768000, 8000}};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Pairs, ResamplerPair, testing::ValuesIn(kPairs));

std::vector<double> ideal_tone(size_t first, size_t count, double rate, double freq, double peak,
                               double delay_s) {
    std::vector<double> y(count);
    // Time comes from the absolute index, so a slice lines up with the whole tone: first = 480 at
    // 48000 Hz starts at 10 ms.
    for (size_t i = 0; i < count; ++i)
        y[i] = peak * std::sin(2 * kPi * freq * ((first + i) / rate - delay_s));
    return y;
}

std::vector<int16_t> tone(size_t frames, unsigned channels, double freq, double rate,
                          double amplitude, double dither_lsb) {
    std::vector<int16_t> out(frames * channels);
    lcg noise;
    for (size_t n = 0; n < frames; ++n) {
        const double v = amplitude * 32767 * std::sin(2 * kPi * freq * n / rate);
        for (unsigned c = 0; c < channels; ++c) {
            const double d = dither_lsb * (noise.next() + noise.next()) / 2;  // triangular
            out[n * channels + c] = to_sample((c == 0 ? v : -v) + d);
        }
    }
    return out;
}

std::vector<int16_t> busy_signal(size_t frames, unsigned channels, double rate) {
    std::vector<int16_t> out(frames * channels);
    lcg noise;
    for (size_t n = 0; n < frames; ++n)
        for (unsigned c = 0; c < channels; ++c)
            out[n * channels + c] = to_sample(
                9000 * std::sin(2 * kPi * (440 + 300 * c) * n / rate) + 9000 * noise.next());
    return out;
}

std::vector<int16_t> run_blocks(resampler_itfe* r, const std::vector<int16_t>& in,
                                unsigned channels, size_t in_block, size_t out_room) {
    std::vector<int16_t> out, buf(out_room * channels);
    const size_t frames = in.size() / channels;
    size_t pos = 0;
    for (;;) {
        // Set anew each round because the call overwrites both; once pos reaches frames, n is 0
        // and further calls only drain.
        size_t n = std::min(in_block, frames - pos), m = out_room;
        EXPECT_EQ(0, r->resample_from_input(r, const_cast<int16_t*>(in.data()) + pos * channels, &n,
                                            buf.data(), &m));
        out.insert(out.end(), buf.begin(), buf.begin() + m * channels);
        pos += n;
        // Taking input without giving output, or the reverse, is still progress; only a call that
        // does neither ends the loop.
        if (n == 0 && m == 0) break;
    }
    EXPECT_EQ(frames, pos) << "input left unconsumed";
    return out;
}

std::vector<int16_t> one_shot(resampler_itfe* r, const std::vector<int16_t>& in, unsigned channels,
                              rate_pair p) {
    // For 441 frames at 44100->48000, up is 160 and down is 147, so ceil_out gives 480 and the
    // room is 481.
    size_t n = in.size() / channels, m = ratio(p).ceil_out(n) + 1;
    const size_t frames = n;
    std::vector<int16_t> out(m * channels);
    EXPECT_EQ(0, r->resample_from_input(r, const_cast<int16_t*>(in.data()), &n, out.data(), &m));
    EXPECT_EQ(frames, n) << "room of ceil(N * out / in) + 1 must take all the input";
    out.resize(m * channels);
    return out;
}

}  // namespace korvane_test
