// The benchmark's quality figures, measured on a converter's int16 output the same
// way for every converter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/subject.h"

namespace korvane_bench {

// Test tones peak at 0.9 of full scale (-0.9 dBFS).
constexpr double kAmplitude = 0.9 * 32767;

// Rejection is measured on tones carrying Gaussian noise of this RMS, in LSB,
// added before rounding: a converter's spurs below one LSB then survive its output
// rounding as they would on real signals, where a clean tone's would round away.
constexpr double kDitherLsb = 0.5;

// `count` values of Gaussian noise of RMS `rms`, the same for the same seed on
// every target (Box-Muller on mt19937).
std::vector<double> gaussian_noise(size_t count, double rms, uint32_t seed);

// Interleaved int16 tone, rounded: channel 1 carries it inverted, so a swapped or
// mixed channel shows. With noise_lsb, each frame carries Gaussian noise of that
// RMS (a fixed seed) before rounding, inverted on channel 1 with the tone.
std::vector<int16_t> tone(const rate_pair& p, double freq, size_t frames,
                          double amplitude = kAmplitude, double noise_lsb = 0);

// The int16 bound on SINAD for a tone of `amplitude`: the input's rounding noise
// (the share of it that lies in the output's band) plus the output's.
double sinad_bound_db(const rate_pair& p, double amplitude = kAmplitude);

struct quality_figures {
    bool ok = false;       // the subject served the pair and never stalled
    double sinad_997 = 0;  // dB
    double sinad_worst = 0, sinad_worst_hz = 0;
    double rejection = 0, rejection_hz = 0;  // dB below the tone, worst tone
    double passband = 0;                     // dB, signed deviation furthest from 0
    double delay_frames = 0;                 // output frames
};

// Every tone goes in chunks of 1024 frames through a fresh subject. SINAD and
// flatness are taken over clean tones up to pass_edge x the lower Nyquist;
// rejection over tones carrying kDitherLsb of noise.
quality_figures measure_quality(const subject_kind& k, const rate_pair& p, double pass_edge = 0.9);

// The tones the figures are taken over, in Hz: up to pass_edge x the lower
// Nyquist for SINAD and flatness; for rejection, tones in that passband whose images lie above
// the input's Nyquist (going up), or tones above the output's Nyquist (going down).
std::vector<double> passband_tones(const rate_pair& p, double pass_edge = 0.9);
std::vector<double> rejection_tones(const rate_pair& p);

}  // namespace korvane_bench
