// Compiled with -mfpu=neon alone.
#include <arm_neon.h>

#include "resampler/convert_loop.h"
#include "resampler/decimate_loop.h"
#include "resampler/kernel_entry.h"
#include "resampler/lane_dots.h"

namespace korvane_rs {

namespace {

// Spread blocks going up, walked four lanes at a time by multiplies by one lane, added
// in the reference's order (spread_exact.h).
constexpr abilities kCan = {/*fused=*/false, /*spread=*/true, /*lane_walks=*/true,
                            /*octets=*/false, /*shifted_windows=*/false,
                            /*split_narrow=*/false};

// Two four-lane sums stand for the reference's eight lanes, folded in its order.
// ARMv7's vector multiply-accumulate rounds the product before adding, as the
// reference does, so the result is the scalar one exactly.
struct sum_neon {
    static constexpr unsigned kWidth = 4;
    using row = float32x4_t;
    static row loadu(const float* x) noexcept { return vld1q_f32(x); }
    static row keep(row r) noexcept { return r; }  // no operand takes memory here
    float32x4_t lo = vdupq_n_f32(0), hi = vdupq_n_f32(0);
    static row madd(row sum, row x, row h) noexcept { return vmlaq_f32(sum, x, h); }
    static row blend(row a, row b, row f) noexcept { return vmlaq_f32(a, f, vsubq_f32(b, a)); }
    static row splat(float f) noexcept { return vdupq_n_f32(f); }
    static void fold4(const sum_neon& a, const sum_neon& b, const sum_neon& c,
                      const sum_neon& d, float* y) noexcept {
        vst1q_f32(y, vcombine_f32(vpadd_f32(a.half(), b.half()), vpadd_f32(c.half(), d.half())));
    }

  private:
    // (l0 + l2, l1 + l3), the reference's first two folding steps; the pairwise
    // add of two of these is the last.
    float32x2_t half() const noexcept {
        const float32x4_t s = vaddq_f32(lo, hi);
        return vadd_f32(vget_low_f32(s), vget_high_f32(s));
    }
};

struct dot_neon : lane_dots<sum_neon> {
    static constexpr const abilities& can = kCan;
    // ARMv7 has no rounding vector convert: clamped, 1.5 * 2^23 added puts the
    // integer rounded to nearest even (NEON's only mode) in the low mantissa bits.
    static void round4(const float* y, int16_t* out) noexcept {
        const float32x4_t v = vminq_f32(vmaxq_f32(vld1q_f32(y), vdupq_n_f32(-32768.0f)),
                                        vdupq_n_f32(32767.0f));
        const int32x4_t bits = vreinterpretq_s32_f32(vaddq_f32(v, vdupq_n_f32(12582912.0f)));
        vst1_s16(out, vmovn_s32(vsubq_s32(bits, vdupq_n_s32(0x4B400000))));
    }
};

// Two four-lane vectors for a block's eight outputs; the multiply-accumulate
// rounds the product first, as the reference does.
struct lanes_neon {
    static constexpr const abilities& can = kCan;
    static constexpr size_t kTile = 3;  // blocks a tile keeps in registers
    struct oct {
        float32x4_t lo, hi;
    };
    static oct zero() noexcept { return {vdupq_n_f32(0), vdupq_n_f32(0)}; }
    static oct load(const float* p) noexcept { return {vld1q_f32(p), vld1q_f32(p + 4)}; }
    static oct splat(float f) noexcept { return {vdupq_n_f32(f), vdupq_n_f32(f)}; }
    static const oct& keep(const oct& v) noexcept { return v; }  // no operand takes memory
    static oct add(const oct& a, const oct& b) noexcept {
        return {vaddq_f32(a.lo, b.lo), vaddq_f32(a.hi, b.hi)};
    }
    static oct madd(const oct& s, const oct& g, const oct& x) noexcept {
        return {vmlaq_f32(s.lo, g.lo, x.lo), vmlaq_f32(s.hi, g.hi, x.hi)};
    }
    static void store(const oct& v, float* p) noexcept {
        vst1q_f32(p, v.lo);
        vst1q_f32(p + 4, v.hi);
    }
    static void round4(const float* y, int16_t* out) noexcept { dot_neon::round4(y, out); }
    // Four lanes, for the spread blocks' walks: s + g * f[K], the product rounded
    // first, as vmla does; the frame f[K] taken from a register, not loaded alone.
    using four = float32x4_t;
    static four zero4() noexcept { return vdupq_n_f32(0); }
    static four load4(const float* p) noexcept { return vld1q_f32(p); }
    // Four floats at p, then p moved on by `step` floats, in one load: the
    // compiler would fold a run of such steps into offsets, and every offset
    // costs an add, as ARMv7's vector loads take none.
    static four load4_on(const float*& p, size_t step) noexcept {
        four v;
        asm("vld1.32 {%e0-%f0}, [%1], %2"
            : "=w"(v), "+r"(p)
            : "r"(step * sizeof(float)), "m"(*reinterpret_cast<const float(*)[4]>(p)));
        return v;
    }
    static four add4(four a, four b) noexcept { return vaddq_f32(a, b); }
    static four madd4(four s, four g, float f) noexcept { return vmlaq_n_f32(s, g, f); }
    template <int K>
    static four madd_lane(four s, four g, four f) noexcept {
        return vmlaq_lane_f32(s, g, K < 2 ? vget_low_f32(f) : vget_high_f32(f), K % 2);
    }
    static void store4(four v, float* p) noexcept { vst1q_f32(p, v); }
};

}  // namespace

const kernel kKernelNeon = kernel_entry<dot_neon, lanes_neon>("neon", kCpuNeon);

}  // namespace korvane_rs
