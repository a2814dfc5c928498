// A low-pass prototype designed offline (resampler/gen/prototype_design.cpp) and
// shipped as a table, for a level whose promise a windowed sinc spends too many
// taps on.
#pragma once

#include <cstdint>

namespace korvane_rs {

// h(t) for t in (0, taps) frames of the lower rate, symmetric about taps / 2,
// stored up to the centre as one quintic per 1 / points of a frame.
struct prototype {
    uint16_t taps;    // a multiple of kTapAlign
    uint16_t points;  // intervals per frame
    const double (*intervals)[6];  // taps * points / 2 + 1 of them
};

// The default level's: 96 taps, flat within 0.02 dB to 0.9 of the Nyquist,
// at least 110 dB down from it.
extern const prototype kDefaultPrototype;

}  // namespace korvane_rs
