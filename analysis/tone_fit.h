// Sines at known frequencies fitted to a recording, and the one definition of
// SINAD: the fitted sine against everything else but the offset.
#pragma once

#include <vector>

namespace analysis {

struct tone {
    double amplitude = 0;  // in the samples' unit
    double delay_s = 0;    // of A sin(2 pi f (n / rate - delay)), within one period
};

struct tones_fit {
    std::vector<tone> tones;     // one per frequency asked for, in that order
    double offset = 0;
    double signal_power = 0;     // of the fitted sines, summed over the samples
    double residual_power = 0;   // of what is left once they and the offset are taken out
};

// Least squares over y(n), n counted from y's first sample: the sines are fitted
// together, so a strong tone does not leak into the level of a weak one beside
// it. Frequencies lie strictly between 0 and rate / 2 and differ; with fewer
// samples than unknowns nothing is fitted and all of y is residual.
tones_fit fit_tones(const std::vector<double>& y, double rate, const std::vector<double>& freqs);

// Signal to noise and distortion in dB; +inf when nothing is left over, -inf when
// no sine was found.
double sinad_db(const tones_fit& fit);

}  // namespace analysis
