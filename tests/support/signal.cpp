/*
 * Makes int16 sine recordings and measures one channel of a recording by fitting a tone of known
 * frequency, so a test can compare what it fed in with what came out.
 */
#include "tests/support/signal.h"

#include <cmath>

#include "analysis/samples.h"
#include "analysis/tone_fit.h"

namespace korvane_test {

std::vector<int16_t> sine(size_t frames, unsigned channels, double freq, double rate,
                          double amplitude) {
    std::vector<int16_t> out(frames * channels);
    for (size_t n = 0; n < frames; ++n) {
        // lround rounds halves away from zero: at amplitude 0.5 the peak 16383.5 becomes 16384,
        // and the trough -16384.
        const double v = std::lround(amplitude * 32767 * std::sin(2 * M_PI * freq * n / rate));
        for (unsigned c = 0; c < channels; ++c) out[n * channels + c] = static_cast<int16_t>(v);
    }
    return out;
}

double sinad_db(const std::vector<int16_t>& samples, unsigned channels, unsigned channel,
                double freq, double rate, size_t skip) {
    return analysis::sinad_db(
        analysis::fit_tones(analysis::channel(samples, channels, channel, skip), rate, {freq}));
}

double sine_amplitude(const std::vector<int16_t>& samples, unsigned channels, unsigned channel,
                      double freq, double rate, size_t skip) {
    // Divided by the 32767 that sine() scales by, so a 0.5 sine reads back as about 0.5.
    return analysis::fit_tones(analysis::channel(samples, channels, channel, skip), rate, {freq})
               .tones[0].amplitude / 32767;
}

}  // namespace korvane_test
