// Audio as the harness holds it: interleaved 16-bit samples at a rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace harness {

struct audio {
    uint32_t rate = 0;
    unsigned channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

}  // namespace harness
