// What the measurements take: one channel as doubles, in LSB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace analysis {

// Frames [first, first + count) of one channel of interleaved int16 samples,
// as many of them as there are.
std::vector<double> channel(const std::vector<int16_t>& interleaved, unsigned channels,
                            unsigned which, size_t first = 0, size_t count = SIZE_MAX);

}  // namespace analysis
