// The converter's coefficient table: a Kaiser-windowed sinc, or a prototype
// designed offline read at the table's lags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resampler/prototype.h"
#include "resampler/quality.h"

namespace korvane_rs {

// The continuous low-pass prototype, as a function of the lag tau in input frames:
// nonzero on (0, taps), symmetric about taps / 2, which is therefore its group delay.
struct filter_shape {
    size_t taps;    // input frames under the window, a multiple of kTapAlign
    double cutoff;  // -6 dB point, cycles per input frame
    double beta;    // Kaiser window parameter
    // Or the designed prototype, whose frame is `stretch` input frames long; it
    // is centred in the window, so the group delay is still taps / 2.
    const prototype* designed = nullptr;
    double stretch = 1;
};

// Kaiser's estimates for a windowed sinc that rejects atten_db: the window's beta,
// the transition width (cycles per frame) a window of `taps` frames leaves, and the
// frames a transition of that width needs.
double kaiser_beta(double atten_db) noexcept;
double kaiser_transition(double atten_db, double taps) noexcept;
double kaiser_frames(double atten_db, double transition) noexcept;

// Scales the row's taps for the ratio out/in = up/down and puts the stopband edge
// on the lower of the two Nyquist frequencies.
filter_shape shape_for(const quality_row& row, uint32_t up, uint32_t down) noexcept;

// Writes `rows` rows of shape.taps coefficients; row r is the prototype at lags
// j + r / den, stored newest-last (coefs[i] pairs with the i-th oldest frame of the
// window) so the dot product walks history and row in the same direction. Each
// row sums to one: a constant input converts to the same constant at every phase.
void build_table(const filter_shape& shape, uint32_t rows, uint32_t den, float* coefs) noexcept;

}  // namespace korvane_rs
