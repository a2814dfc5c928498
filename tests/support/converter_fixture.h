// The converter's tests share these: making a converter, the test signals, the
// two ways of running it that every comparison rests on, and the rate pairs.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <ostream>
#include <vector>

#include "platform/resampler.h"
#include "tests/support/noise.h"

namespace korvane_test {

constexpr double kPi = 3.14159265358979323846;

struct release_deleter {
    void operator()(resampler_itfe* r) const { release_resampler(r); }
};
using converter_ptr = std::unique_ptr<resampler_itfe, release_deleter>;

// Through the exported create_resampler; a failure fails the test.
converter_ptr make(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                   uint32_t quality = RESAMPLER_QUALITY_DEFAULT,
                   resampler_buffer_provider* provider = nullptr);

struct rate_pair {
    uint32_t in, out;
};

void PrintTo(const rate_pair& p, std::ostream* os);

// out/in reduced, for the frame counts the converter promises.
struct ratio {
    uint64_t up, down;
    explicit ratio(rate_pair p) {
        const uint32_t g = std::gcd(p.in, p.out);
        up = p.out / g;
        down = p.in / g;
    }
    uint64_t ceil_out(uint64_t in_frames) const { return (in_frames * up + down - 1) / down; }
};

// Channel c carries the tone scaled by (1 - 2c): a swapped or mixed channel shows.
// dither_lsb adds triangular dither of that peak.
std::vector<int16_t> tone(size_t frames, unsigned channels, double freq, double rate,
                          double amplitude, double dither_lsb = 0);

// peak * sin(2 pi freq (n / rate - delay_s)) for count frames from frame first: what
// a tone converted with that delay should be.
std::vector<double> ideal_tone(size_t first, size_t count, double rate, double freq, double peak,
                               double delay_s);

// A mix of tones and noise: every phase and tap matters.
std::vector<int16_t> busy_signal(size_t frames, unsigned channels, double rate);

// Feeds `in` in blocks of in_block frames with room for out_room frames per call,
// then drains what the input already allows; returns everything produced.
std::vector<int16_t> run_blocks(resampler_itfe* r, const std::vector<int16_t>& in,
                                unsigned channels, size_t in_block, size_t out_room);

// All of `in` in one call with the promised room.
std::vector<int16_t> one_shot(resampler_itfe* r, const std::vector<int16_t>& in, unsigned channels,
                              rate_pair p);

// Runs its tests over the ends of the range: a 768 kHz DAC fed at 44100 Hz, a
// voice rate from it, and the common pairs between (instantiated once, as "Pairs").
class ResamplerPair : public testing::TestWithParam<rate_pair> {};

}  // namespace korvane_test
