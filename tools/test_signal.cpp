/*
 * Builds a stereo signal frame by frame, with one phase running through the sweep and the tones,
 * and lists where each steady tone lies so that it can be measured later.
 */
#include "tools/test_signal.h"

#include <cmath>

#include "tools/file_convert.h"

namespace harness {

namespace {

// Low, middle and high: the high one shows a converter's images and aliases.
constexpr double k_tones[] = {997, 5000, 15000};
constexpr double k_amplitude = 0.5;

}  // namespace

test_signal make_test_signal(double seconds) {
    test_signal t;
    const double rate = k_stream_rate;
    const size_t frames = size_t(seconds * rate);
    // For 10 s, 441000 frames give a sweep of 176400 and 88200 for each tone.
    const size_t sweep = frames * 2 / 5;
    const size_t per_tone = (frames - sweep) / 3;
    t.sound.rate = k_stream_rate;
    t.sound.channels = 2;
    t.sound.samples.resize(frames * 2);
    double phase = 0;
    for (size_t n = 0; n < frames; ++n) {
        // The cap at 2 gives frames left over by the division to the last tone.
        const size_t tone = n < sweep ? 0 : std::min<size_t>((n - sweep) / per_tone, 2);
        const double f = n < sweep ? 20 * std::pow(1000.0, double(n) / double(sweep)) : k_tones[tone];
        // Adding up the phase avoids a jump, heard as a click, where the frequency changes.
        phase = std::fmod(phase + 2 * M_PI * f / rate, 2 * M_PI);
        const auto v = int16_t(std::lround(k_amplitude * 32767 * std::sin(phase)));
        t.sound.samples[2 * n] = t.sound.samples[2 * n + 1] = v;
    }
    for (size_t i = 0; i < 3; ++i) {
        const size_t from = sweep + i * per_tone;
        const size_t to = i == 2 ? frames : from + per_tone;
        t.tones.push_back({k_tones[i], double(from) / rate, double(to) / rate});
    }
    return t;
}

}  // namespace harness
