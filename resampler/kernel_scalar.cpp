#include "resampler/convert_loop.h"
#include "resampler/kernel.h"

namespace korvane_rs {

namespace {

// Eight running sums, added pairwise at the end: the order an eight-lane vector
// kernel adds in, so a vector kernel can match this one exactly.
struct dot_scalar {
    static float dot(const float* x, const float* h, size_t n) noexcept {
        float lane[kTapAlign] = {};
        for (size_t i = 0; i < n; i += kTapAlign)
            for (size_t k = 0; k < kTapAlign; ++k) lane[k] += x[i + k] * h[i + k];
        for (size_t width = kTapAlign / 2; width > 0; width /= 2)
            for (size_t k = 0; k < width; ++k) lane[k] += lane[k + width];
        return lane[0];
    }
    static void dot2(const float* x0, const float* x1, const float* h, size_t n,
                     float* y) noexcept {
        y[0] = dot(x0, h, n);
        y[1] = dot(x1, h, n);
    }
};

}  // namespace

const kernel kKernelScalar = {
    "scalar",
    0,
    false,
    {{convert_loop<dot_scalar, 1, false>::run, convert_loop<dot_scalar, 1, true>::run},
     {convert_loop<dot_scalar, 2, false>::run, convert_loop<dot_scalar, 2, true>::run}},
    dot_scalar::dot,
};

}  // namespace korvane_rs
