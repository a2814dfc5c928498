// The tool's own test signal at the stream's format: a logarithmic sweep, then
// a few steady tones whose conversion can be measured against the ideal.
#pragma once

#include <vector>

#include "tools/audio.h"

namespace harness {

struct tone_span {
    double freq;
    double start_s, end_s;  // in the signal's time
};

struct test_signal {
    audio sound;  // 16-bit stereo at 44100 Hz
    std::vector<tone_span> tones;
};

// seconds in total: the first 40 % sweeps 20 Hz to 20 kHz, the rest holds each
// tone in turn; half of full scale.
test_signal make_test_signal(double seconds);

}  // namespace harness
