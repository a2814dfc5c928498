/*
 * Copies one channel out of interleaved samples, clipped to the whole frames present.
 */
#include "analysis/samples.h"

#include <algorithm>

namespace analysis {

std::vector<double> channel(const std::vector<int16_t>& interleaved, unsigned channels,
                            unsigned which, size_t first, size_t count) {
    const size_t frames = channels == 0 || which >= channels ? 0 : interleaved.size() / channels;
    if (first >= frames) return {};
    // Subtracting avoids first + count, which would wrap for a count of SIZE_MAX.
    const size_t n = std::min(count, frames - first);
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = interleaved[(first + i) * channels + which];
    return out;
}

}  // namespace analysis
