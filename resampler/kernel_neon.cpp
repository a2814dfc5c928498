// Compiled with -mfpu=neon alone.
#include <arm_neon.h>

#include "resampler/convert_loop.h"
#include "resampler/kernel.h"

namespace korvane_rs {

namespace {

// Two four-lane sums stand for the reference's eight lanes, folded in its order.
// ARMv7's vector multiply-accumulate rounds the product before adding, as the
// reference does, so the result is the scalar one exactly.
struct dot_neon {
    static float fold(float32x4_t lo, float32x4_t hi) noexcept {
        const float32x4_t s = vaddq_f32(lo, hi);
        const float32x2_t t = vadd_f32(vget_low_f32(s), vget_high_f32(s));
        return vget_lane_f32(t, 0) + vget_lane_f32(t, 1);
    }
    static float dot(const float* x, const float* h, size_t n) noexcept {
        float32x4_t lo = vdupq_n_f32(0), hi = lo;
        for (size_t i = 0; i < n; i += 8) {
            lo = vmlaq_f32(lo, vld1q_f32(x + i), vld1q_f32(h + i));
            hi = vmlaq_f32(hi, vld1q_f32(x + i + 4), vld1q_f32(h + i + 4));
        }
        return fold(lo, hi);
    }
    static void dot2(const float* x0, const float* x1, const float* h, size_t n,
                     float* y) noexcept {
        float32x4_t lo0 = vdupq_n_f32(0), hi0 = lo0, lo1 = lo0, hi1 = lo0;
        for (size_t i = 0; i < n; i += 8) {
            const float32x4_t h_lo = vld1q_f32(h + i), h_hi = vld1q_f32(h + i + 4);
            lo0 = vmlaq_f32(lo0, vld1q_f32(x0 + i), h_lo);
            hi0 = vmlaq_f32(hi0, vld1q_f32(x0 + i + 4), h_hi);
            lo1 = vmlaq_f32(lo1, vld1q_f32(x1 + i), h_lo);
            hi1 = vmlaq_f32(hi1, vld1q_f32(x1 + i + 4), h_hi);
        }
        y[0] = fold(lo0, hi0);
        y[1] = fold(lo1, hi1);
    }
};

}  // namespace

const kernel kKernelNeon = {
    "neon",
    kCpuNeon,
    false,
    {{convert_loop<dot_neon, 1, false>::run, convert_loop<dot_neon, 1, true>::run},
     {convert_loop<dot_neon, 2, false>::run, convert_loop<dot_neon, 2, true>::run}},
    dot_neon::dot,
};

}  // namespace korvane_rs
