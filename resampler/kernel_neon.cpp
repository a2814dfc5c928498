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
    struct sum {
        float32x4_t lo = vdupq_n_f32(0), hi = vdupq_n_f32(0);
        void add(const float* x, float32x4_t h_lo, float32x4_t h_hi) noexcept {
            lo = vmlaq_f32(lo, vld1q_f32(x), h_lo);
            hi = vmlaq_f32(hi, vld1q_f32(x + 4), h_hi);
        }
        // (l0 + l2, l1 + l3), the reference's first two folding steps.
        float32x2_t half() const noexcept {
            const float32x4_t s = vaddq_f32(lo, hi);
            return vadd_f32(vget_low_f32(s), vget_high_f32(s));
        }
    };
    // The last step for two sums at once.
    static float32x2_t fold2(const sum& a, const sum& b) noexcept {
        return vpadd_f32(a.half(), b.half());
    }
    __attribute__((always_inline)) static void dot_pair(const float* x0, const float* h0, const float* x1, const float* h1,
                         size_t n, float* y) noexcept {
        sum a, b;
        for (size_t i = 0; i < n; i += 8) {
            a.add(x0 + i, vld1q_f32(h0 + i), vld1q_f32(h0 + i + 4));
            b.add(x1 + i, vld1q_f32(h1 + i), vld1q_f32(h1 + i + 4));
        }
        const float32x2_t s = fold2(a, b);
        vst1q_f32(y, vcombine_f32(s, s));
    }
    __attribute__((always_inline)) static void dot2(const float* x0, const float* x1, const float* h, size_t n,
                     float* y) noexcept {
        sum a, b;
        for (size_t i = 0; i < n; i += 8) {
            const float32x4_t h_lo = vld1q_f32(h + i), h_hi = vld1q_f32(h + i + 4);
            a.add(x0 + i, h_lo, h_hi);
            b.add(x1 + i, h_lo, h_hi);
        }
        const float32x2_t s = fold2(a, b);
        vst1q_f32(y, vcombine_f32(s, s));
    }
    __attribute__((always_inline)) static void dot_quad(const float* x0, const float* x1, const float* h0, const float* h1,
                         size_t n, size_t xs, float* y) noexcept {
        sum a, b, c, d;
        for (size_t i = 0; i < n; i += 8) {
            const float32x4_t g0_lo = vld1q_f32(h0 + i), g0_hi = vld1q_f32(h0 + i + 4);
            const float32x4_t g1_lo = vld1q_f32(h1 + i), g1_hi = vld1q_f32(h1 + i + 4);
            a.add(x0 + i, g0_lo, g0_hi);
            b.add(x0 + xs + i, g0_lo, g0_hi);
            c.add(x1 + i, g1_lo, g1_hi);
            d.add(x1 + xs + i, g1_lo, g1_hi);
        }
        vst1q_f32(y, vcombine_f32(fold2(a, b), fold2(c, d)));
    }
    // ARMv7 has no rounding vector convert: clamped, 1.5 * 2^23 added puts the
    // integer rounded to nearest even (NEON's only mode) in the low mantissa bits.
    static void round4(const float* y, int16_t* out) noexcept {
        const float32x4_t v = vminq_f32(vmaxq_f32(vld1q_f32(y), vdupq_n_f32(-32768.0f)),
                                        vdupq_n_f32(32767.0f));
        const int32x4_t bits = vreinterpretq_s32_f32(vaddq_f32(v, vdupq_n_f32(12582912.0f)));
        vst1_s16(out, vmovn_s32(vsubq_s32(bits, vdupq_n_s32(0x4B400000))));
    }
};

}  // namespace

const kernel kKernelNeon = {
    "neon",
    kCpuNeon,
    false,
    {{convert_loop<dot_neon, 1, false>::run, convert_loop<dot_neon, 1, true>::run},
     {convert_loop<dot_neon, 2, false>::run, convert_loop<dot_neon, 2, true>::run}},
    lone_dot<dot_neon>,
    dot_neon::round4,
};

}  // namespace korvane_rs
