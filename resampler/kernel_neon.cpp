// Compiled with -mfpu=neon alone.
#include <arm_neon.h>

#include <type_traits>

#include "resampler/convert_loop.h"
#include "resampler/decimate_loop.h"
#include "resampler/kernel_entry.h"
#include "resampler/lane_dots.h"

namespace korvane_rs {

namespace {

// Spread blocks going up, added in the reference's order (spread_exact.h), on whole
// entries: a walk set up costs more instructions here than the zeros it skips.
constexpr abilities kCan = {/*fused=*/false, /*spread=*/true, /*whole_entries=*/true,
                            /*octets=*/false, /*shifted_windows=*/false,
                            /*takes_frames=*/true,
                            /*moving_loads=*/true, /*deals_groups=*/true,
                            /*split_narrow=*/false,
                            /*blend_steps=*/true, /*gives_frames=*/true,
                            /*rows_ahead=*/false};

// Two four-lane sums stand for the reference's eight lanes, folded in its order.
// ARMv7's vector multiply-accumulate rounds the product before adding, as the
// reference does, so the result is the scalar one exactly.
struct sum_neon {
    static constexpr const abilities& can = kCan;
    static constexpr unsigned kWidth = 4;
    using row = float32x4_t;
    static row loadu(const float* x) noexcept { return vld1q_f32(x); }
    static row keep(row r) noexcept { return r; }  // no operand takes memory here
    // A vector at p, then p moved on by one, in one load: the compiler folds a
    // run of such steps into offsets, and every offset costs an add.
    static row load_on(const float*& p) noexcept {
        row v;
        asm("vld1.32 {%e0-%f0}, [%1]!"
            : "=w"(v), "+r"(p)
            : "m"(*reinterpret_cast<const float(*)[4]>(p)));
        return v;
    }
    float32x4_t lo = vdupq_n_f32(0), hi = vdupq_n_f32(0);
    static row madd(row sum, row x, row h) noexcept { return vmlaq_f32(sum, x, h); }
    static row mul(row x, row h) noexcept { return vmulq_f32(x, h); }
    static row blend(row a, row b, row f) noexcept { return vmlaq_f32(a, f, vsubq_f32(b, a)); }
    // A run of coefficients and its steps (blend_steps) in one load of four d
    // registers, blended in place, then p moved on past both: b - a was rounded as
    // blend rounds it. The pair is named (P, 0 or 1, choosing which of two, so a
    // pass's two rows can be live together): left to the compiler, the blend goes
    // through a copy of the coefficients. The load fills the pair (the
    // coefficients, then the steps); the multiply-accumulate blends into the first.
    // The pair is written before the fraction is read, so it may hold no input.
#define KORVANE_BLEND_ON "vld1.32 {%e0-%f1}, [%2]!\n\tvmla.f32 %q0, %q3, %q1"
    template <unsigned P>
    static row blend_on(const float*& p, row f) noexcept {
        const auto* at = reinterpret_cast<const float(*)[2 * kStepRun]>(p);
        if constexpr (P == 0) {
            register float32x4_t a asm("q14"), d asm("q15");
            asm volatile(KORVANE_BLEND_ON : "=&w"(a), "=&w"(d), "+r"(p) : "w"(f), "m"(*at));
            return a;
        } else {
            register float32x4_t a asm("q12"), d asm("q13");
            asm volatile(KORVANE_BLEND_ON : "=&w"(a), "=&w"(d), "+r"(p) : "w"(f), "m"(*at));
            return a;
        }
    }
#undef KORVANE_BLEND_ON
    // A step's sums made before the next step's rows are blended into the pairs
    // they name, which would otherwise be copied out of the way.
    static void settle(row& s) noexcept { asm volatile("" : "+w"(s)); }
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
    // Eight frames into each channel's two laps: a stereo run split by one
    // de-interleaving load.
    template <unsigned Channels>
    static void take8(const int16_t* frames, float* h, size_t ring) noexcept {
        if constexpr (Channels == 1) {
            twice(vld1q_s16(frames), h, ring);
        } else {
            const int16x8x2_t v = vld2q_s16(frames);
            twice(v.val[0], h, ring);
            twice(v.val[1], h + 2 * ring, ring);
        }
    }
    // Eight samples widened into both laps of a channel's ring.
    static void twice(int16x8_t v, float* at, size_t ring) noexcept {
        const float32x4_t lo = vcvtq_f32_s32(vmovl_s16(vget_low_s16(v)));
        const float32x4_t hi = vcvtq_f32_s32(vmovl_s16(vget_high_s16(v)));
        vst1q_f32(at, lo);
        vst1q_f32(at + 4, hi);
        vst1q_f32(at + ring, lo);
        vst1q_f32(at + ring + 4, hi);
    }
    // The blended table laid out as blend_on reads it (can.blend_steps), from its
    // rows packed `taps` apart after the room the layout takes: each run of four
    // coefficients followed by the steps to the next row's, b - a as blend rounds
    // it. Row by row from the first, each row written below the packed rows still
    // to be read; the last row is only the next of the one before, so it is not
    // laid out.
    static void lay_steps(float* coefs, size_t rows, size_t taps) noexcept {
        const float* a = coefs + rows * taps;
        for (size_t n = (rows - 1) * taps / kStepRun; n > 0; --n, a += kStepRun) {
            const float32x4_t v = vld1q_f32(a);
            const float32x4x2_t run = {{v, vsubq_f32(vld1q_f32(a + taps), v)}};
            asm("vst1.32 %h2, [%0]!"
                : "+r"(coefs), "=m"(*reinterpret_cast<float(*)[2 * kStepRun]>(coefs))
                : "w"(run));
        }
    }
    // ARMv7 has no rounding vector convert: clamped, 1.5 * 2^23 added puts the
    // integer rounded to nearest even (NEON's only mode) in the low mantissa bits.
    static void round4(const float* y, int16_t* out) noexcept {
        const float32x4_t v = vminq_f32(vmaxq_f32(vld1q_f32(y), vdupq_n_f32(-32768.0f)),
                                        vdupq_n_f32(32767.0f));
        // The shift's own bits are the integer taken away: one constant, not two
        // (held opaque, or the compiler builds the integer apart).
        float32x4_t shift = vdupq_n_f32(12582912.0f);
        asm("" : "+w"(shift));
        const int32x4_t bits = vreinterpretq_s32_f32(vaddq_f32(v, shift));
        vst1_s16(out, vmovn_s32(vsubq_s32(bits, vreinterpretq_s32_f32(shift))));
    }
};

// Two four-lane vectors for a block's eight outputs; the multiply-accumulate
// rounds the product first, as the reference does.
struct lanes_neon {
    static constexpr const abilities& can = kCan;
    // Blocks a tile keeps in registers: one, or two where a call's blocks pair up
    // (decimate_loop.h). Wider tiles share more loads but run out of the 16
    // registers, and every load they share still costs an add for its address.
    static constexpr size_t kTile = 1;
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
    // The lanes to p[0..7], then p moved on past them, by two stores that move it.
    static void store_on(const oct& v, float*& p) noexcept {
        store4_on(v.lo, p);
        store4_on(v.hi, p);
    }
    static void store4_on(float32x4_t v, float*& p) noexcept {
        asm("vst1.32 {%e2-%f2}, [%0]!"
            : "+r"(p), "=m"(*reinterpret_cast<float(*)[4]>(p))
            : "w"(v));
    }
    static void round4(const float* y, int16_t* out) noexcept { dot_neon::round4(y, out); }
    // A stereo spread block's class sums k ([slot][channel][vector][8], the slots
    // in the fold's order) folded as spread_exact's stereo folds them, then rounded
    // as round4 into its sixteen frames at y, four frames a store interleaving
    // them. Written out: the compiler splits each slot's loads in two and keeps
    // the rounding's bounds in memory, remaking them.
    static void fold_frames(const float* k, int16_t* y) noexcept {
        const float32x4_t low = vdupq_n_f32(-32768.0f), high = vdupq_n_f32(32767.0f),
                          shift = vdupq_n_f32(12582912.0f);
        const float *l0 = k, *l1 = k + 8, *r0 = k + 16, *r1 = k + 24;
        // Two slots' eight lanes into the pairs from q`a` and q`b`, then added into
        // the first; and a pair added into another.
#define KORVANE_ADD(a0, a1, b0, b1) \
    "vadd.f32 q" a0 ", q" a0 ", q" b0 "\n\t" \
    "vadd.f32 q" a1 ", q" a1 ", q" b1 "\n\t"
#define KORVANE_TWO_SLOTS(p, da, db, a0, a1, b0, b1) \
    "vld1.32 {" da "}, [%[" p "]], %[st]\n\t" \
    "vld1.32 {" db "}, [%[" p "]], %[st]\n\t" KORVANE_ADD(a0, a1, b0, b1)
        // Eight lanes of one channel, slot by slot ((s0 + s1) + (s2 + s3)) +
        // ((s4 + s5) + (s6 + s7)), into q0 and q1, then rounded into d`lo` and d`hi`.
#define KORVANE_FOLD_EIGHT(p, lo, hi) \
    KORVANE_TWO_SLOTS(p, "d0-d3", "d4-d7", "0", "1", "2", "3") \
    KORVANE_TWO_SLOTS(p, "d4-d7", "d8-d11", "2", "3", "4", "5") \
    KORVANE_ADD("0", "1", "2", "3") \
    KORVANE_TWO_SLOTS(p, "d4-d7", "d8-d11", "2", "3", "4", "5") \
    KORVANE_TWO_SLOTS(p, "d8-d11", "d12-d15", "4", "5", "6", "7") \
    KORVANE_ADD("2", "3", "4", "5") \
    KORVANE_ADD("0", "1", "2", "3") \
    "vmax.f32 q0, q0, %q[low]\n\t" \
    "vmax.f32 q1, q1, %q[low]\n\t" \
    "vmin.f32 q0, q0, %q[high]\n\t" \
    "vmin.f32 q1, q1, %q[high]\n\t" \
    "vadd.f32 q0, q0, %q[shift]\n\t" \
    "vadd.f32 q1, q1, %q[shift]\n\t" \
    "vsub.i32 q0, q0, %q[shift]\n\t" \
    "vsub.i32 q1, q1, %q[shift]\n\t" \
    "vmovn.i32 d" lo ", q0\n\t" \
    "vmovn.i32 d" hi ", q1\n\t"
        asm(KORVANE_FOLD_EIGHT("l0", "16", "18") KORVANE_FOLD_EIGHT("r0", "17", "19")
            "vst2.16 {d16-d17}, [%[y]]!\n\t"
            "vst2.16 {d18-d19}, [%[y]]!\n\t"
            KORVANE_FOLD_EIGHT("l1", "16", "18") KORVANE_FOLD_EIGHT("r1", "17", "19")
            "vst2.16 {d16-d17}, [%[y]]!\n\t"
            "vst2.16 {d18-d19}, [%[y]]!"
            : [l0] "+r"(l0), [l1] "+r"(l1), [r0] "+r"(r0), [r1] "+r"(r1), [y] "+r"(y),
              "=m"(*reinterpret_cast<int16_t(*)[2 * kSpreadLanes]>(y))
            : [st] "r"(2 * kSpreadLanes * sizeof(float)), [low] "w"(low), [high] "w"(high),
              [shift] "w"(shift), "m"(*reinterpret_cast<const float(*)[16 * kSpreadLanes]>(k))
            : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11", "d12",
              "d13", "d14", "d15", "d16", "d17", "d18", "d19");
#undef KORVANE_FOLD_EIGHT
#undef KORVANE_TWO_SLOTS
#undef KORVANE_ADD
    }
    // A stereo spread block's class walk (spread_exact.h), written out: the
    // compiler, holding the eight sums, spills the frames and splits the
    // coefficients' loads, and sets each walk up apart, where here each entry's
    // sixteen coefficients come in two loads, the first entry sets the sums, the
    // rest go two a round, and the sums leave in four stores.
#define KORVANE_STEREO_ENTRY(op) \
    "vld1.32 {d16[], d17[]}, [%[fl]], %[fs]\n\t" \
    "vld1.32 {d18[], d19[]}, [%[fr]], %[fs]\n\t" \
    "vld1.32 {d20-d23}, [%[g]]!\n\t" \
    "vld1.32 {d24-d27}, [%[g]], %[gs]\n\t" \
    op " q0, q10, q8\n\t" \
    op " q4, q10, q9\n\t" \
    op " q1, q11, q8\n\t" \
    op " q5, q11, q9\n\t" \
    op " q2, q12, q8\n\t" \
    op " q6, q12, q9\n\t" \
    op " q3, q13, q8\n\t" \
    op " q7, q13, q9\n\t"
    static void stereo_class(const float* fl, const float* fr, const float* g, size_t entries,
                             ptrdiff_t step, float* out) noexcept {
        size_t pairs;
        asm(KORVANE_STEREO_ENTRY("vmul.f32")
            "lsrs %[pairs], %[rest], #1\n\t"
            "bcc 1f\n\t"
            KORVANE_STEREO_ENTRY("vmla.f32")
            "1:\n\t"
            "beq 3f\n"
            "2:\n\t"
            KORVANE_STEREO_ENTRY("vmla.f32")
            KORVANE_STEREO_ENTRY("vmla.f32")
            "subs %[pairs], %[pairs], #1\n\t"
            "bne 2b\n"
            "3:\n\t"
            "vst1.32 {d0-d3}, [%[out]]!\n\t"
            "vst1.32 {d4-d7}, [%[out]]!\n\t"
            "vst1.32 {d8-d11}, [%[out]]!\n\t"
            "vst1.32 {d12-d15}, [%[out]]"
            : [fl] "+r"(fl), [fr] "+r"(fr), [g] "+r"(g), [out] "+r"(out),
              [pairs] "=&r"(pairs), "=m"(*reinterpret_cast<float(*)[2 * kSpreadLanes]>(out))
            : [rest] "r"(entries - 1), [fs] "r"(8 * ptrdiff_t(sizeof(float))),
              [gs] "r"((step - 8) * ptrdiff_t(sizeof(float)))
            // The frames and coefficients read are not named: as memory operands
            // they leave the compiler no registers to place them.
            : "memory", "cc", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9",
              "d10", "d11", "d12", "d13", "d14", "d15", "d16", "d17", "d18", "d19", "d20",
              "d21", "d22", "d23", "d24", "d25", "d26", "d27");
    }
#undef KORVANE_STEREO_ENTRY
    // The phase streams' groups that de-interleaving loads split: steps of 2 and 3
    // on mono, 2 on stereo, and 3 on stereo float.
    template <unsigned D, unsigned C, class In>
    static constexpr bool deals() noexcept {
        return D == 2 || (D == 3 && (C == 1 || std::is_same<In, float>::value));
    }
    template <unsigned D, unsigned C>
    static void deal(const int16_t* frames, float* dst, size_t stride) noexcept {
        if constexpr (D == 2 && C == 1) {
            const int16x8x2_t v = vld2q_s16(frames);
            widen_to(v.val[0], dst);
            widen_to(v.val[1], dst + stride);
        } else if constexpr (D == 3) {
            const int16x8x3_t v = vld3q_s16(frames);
            widen_to(v.val[0], dst);
            widen_to(v.val[1], dst + stride);
            widen_to(v.val[2], dst + 2 * stride);
        } else {
            // Frames L0 R0 L1 R1 ...: every fourth sample is one stream, channel 0's
            // phases 0 and 1 being samples 0 and 2, channel 1's samples 1 and 3.
            const int16x8x4_t v = vld4q_s16(frames);
            widen_to(v.val[0], dst);
            widen_to(v.val[2], dst + stride);
            widen_to(v.val[1], dst + 2 * stride);
            widen_to(v.val[3], dst + 3 * stride);
        }
    }
    template <unsigned D, unsigned C>
    static void deal(const float* frames, float* dst, size_t stride) noexcept {
        for (unsigned half = 0; half < 2; ++half, frames += 4 * D * C, dst += 4) {
            if constexpr (D == 3 && C == 2) {
                deal_stereo_thirds(frames, dst, stride);
            } else if constexpr (D == 3) {
                const float32x4x3_t v = vld3q_f32(frames);
                vst1q_f32(dst, v.val[0]);
                vst1q_f32(dst + stride, v.val[1]);
                vst1q_f32(dst + 2 * stride, v.val[2]);
            } else if constexpr (C == 1) {
                const float32x4x2_t v = vld2q_f32(frames);
                vst1q_f32(dst, v.val[0]);
                vst1q_f32(dst + stride, v.val[1]);
            } else {
                const float32x4x4_t v = vld4q_f32(frames);
                vst1q_f32(dst, v.val[0]);
                vst1q_f32(dst + stride, v.val[2]);
                vst1q_f32(dst + 2 * stride, v.val[1]);
                vst1q_f32(dst + 3 * stride, v.val[3]);
            }
        }
    }
    // Twelve stereo float frames into their six streams' four lanes: six frames a
    // load, its vectors' samples 0, 3, 6, 9 (and 1, 4, ..., 2, 5, ...), so each
    // vector holds two streams' lanes in turn, the first channel 0's phase 0 and
    // channel 1's phase 1. Out of line: inlined, it changes how the loop taking
    // stereo floats in steps of 2 keeps its registers.
    __attribute__((noinline)) static void deal_stereo_thirds(const float* frames, float* dst,
                                                             size_t stride) noexcept {
        const float32x4x3_t a = vld3q_f32(frames), b = vld3q_f32(frames + 12);
        const float32x4x2_t s0 = vuzpq_f32(a.val[0], b.val[0]);
        const float32x4x2_t s1 = vuzpq_f32(a.val[1], b.val[1]);
        const float32x4x2_t s2 = vuzpq_f32(a.val[2], b.val[2]);
        vst1q_f32(dst, s0.val[0]);
        vst1q_f32(dst + stride, s2.val[0]);
        vst1q_f32(dst + 2 * stride, s1.val[1]);
        vst1q_f32(dst + 3 * stride, s1.val[0]);
        vst1q_f32(dst + 4 * stride, s0.val[1]);
        vst1q_f32(dst + 5 * stride, s2.val[1]);
    }
    static void widen_to(int16x8_t v, float* p) noexcept {
        vst1q_f32(p, vcvtq_f32_s32(vmovl_s16(vget_low_s16(v))));
        vst1q_f32(p + 4, vcvtq_f32_s32(vmovl_s16(vget_high_s16(v))));
    }
    // Eight floats at p, or one in every lane, then p moved on by `step` floats.
    // One load of four d registers for the eight: an operand of one vector cannot
    // ask for two adjacent registers, so the pair is named, P (0 or 1) choosing
    // which of two, so two such loads can be live together; P = 2 loads four
    // floats twice, the registers left to the compiler, where every register is
    // wanted; P = 3 loads a two-vector structure, whose pair the compiler picks,
    // where a few are free.
    template <int P = 0>
    static oct load_on(const float*& p, ptrdiff_t step) noexcept {
        const auto* at = reinterpret_cast<const float(*)[8]>(p);
        if constexpr (P == 0) {
            register float32x4_t lo asm("q14"), hi asm("q15");
            asm("vld1.32 {d28-d31}, [%2], %3"
                : "=w"(lo), "=w"(hi), "+r"(p)
                : "r"(step * ptrdiff_t(sizeof(float))), "m"(*at));
            return {lo, hi};
        } else if constexpr (P == 1) {
            register float32x4_t lo asm("q12"), hi asm("q13");
            asm("vld1.32 {d24-d27}, [%2], %3"
                : "=w"(lo), "=w"(hi), "+r"(p)
                : "r"(step * ptrdiff_t(sizeof(float))), "m"(*at));
            return {lo, hi};
        } else if constexpr (P == 2) {
            const float32x4_t lo = load4_on(p, 4);
            return {lo, load4_on(p, step - 4)};
        } else {
            float32x4x2_t v;
            asm("vld1.32 %h0, [%1], %2"
                : "=w"(v), "+r"(p)
                : "r"(step * ptrdiff_t(sizeof(float))), "m"(*at));
            return {v.val[0], v.val[1]};
        }
    }
    // Four floats at p, then p moved on by `step` floats.
    static float32x4_t load4_on(const float*& p, ptrdiff_t step) noexcept {
        float32x4_t v;
        asm("vld1.32 {%e0-%f0}, [%1], %2"
            : "=w"(v), "+r"(p)
            : "r"(step * ptrdiff_t(sizeof(float))),
              "m"(*reinterpret_cast<const float(*)[4]>(p)));
        return v;
    }
    // A frame in every lane of one vector, then p moved on by `step` floats; and a
    // block's eight lanes multiplied by it.
    using frame = float32x4_t;
    static frame splat_on(const float*& p, ptrdiff_t step) noexcept {
        frame v;
        asm("vld1.32 {%e0[], %f0[]}, [%1], %2"
            : "=w"(v), "+r"(p)
            : "r"(step * ptrdiff_t(sizeof(float))), "m"(*p));
        return v;
    }
    static oct madd_by(const oct& s, const oct& g, frame f) noexcept {
        return {vmlaq_f32(s.lo, g.lo, f), vmlaq_f32(s.hi, g.hi, f)};
    }
    // A whole-step group's four coefficients, and a block's eight lanes multiplied
    // by the one in lane K.
    using coefs4 = float32x4_t;
    static coefs4 coefs(const float* g) noexcept { return vld1q_f32(g); }
    template <size_t K>
    static oct madd_lane(const oct& s, const oct& x, coefs4 c) noexcept {
        const float32x2_t half = K < 2 ? vget_low_f32(c) : vget_high_f32(c);
        return madd_lane2<K % 2>(s, x, half);
    }
    // A longer group's fifth and sixth coefficients, in one load of a d register.
    using coefs2_t = float32x2_t;
    static coefs2_t coefs2(const float* g) noexcept { return vld1_f32(g); }
    template <size_t K>
    static oct madd_lane2(const oct& s, const oct& x, coefs2_t c) noexcept {
        return {vmlaq_lane_f32(s.lo, x.lo, c, K), vmlaq_lane_f32(s.hi, x.hi, c, K)};
    }
    // A whole step's group of six pairs over a tile of two blocks (decimate_loop.h's
    // moving_pairs, in its order), written out: the compiler, holding the chain's
    // vectors, spills them. Pair t's forward and backward vectors for the two
    // blocks sit in q4-q7 and q12-q15, each new one loaded where the vector it
    // replaces was last read, so the pairs alternate two register patterns; the
    // coefficients in d0-d2, where a multiply by a lane may read them, and the
    // sums wherever the compiler keeps them, q8-q11 being all that is left.
#define KORVANE_PAIR(fa0, fa1, ba0, ba1, fb0, fb1, bb0, bb1, lane)                   \
    "vadd.f32 q2, " fa0 ", " ba0 "\n\tvadd.f32 q3, " fa1 ", " ba1 "\n\t"            \
    "vmla.f32 %q[a0], q2, " lane "\n\tvmla.f32 %q[a1], q3, " lane "\n\t"           \
    "vadd.f32 q2, " fb0 ", " bb0 "\n\tvadd.f32 q3, " fb1 ", " bb1 "\n\t"            \
    "vmla.f32 %q[b0], q2, " lane "\n\tvmla.f32 %q[b1], q3, " lane "\n\t"
#define KORVANE_EVEN(lane) KORVANE_PAIR("q4", "q5", "q12", "q13", "q6", "q7", "q14", "q15", lane)
#define KORVANE_ODD(lane) KORVANE_PAIR("q6", "q7", "q14", "q15", "q4", "q5", "q12", "q13", lane)
#define KORVANE_AFTER_EVEN "vld1.32 {d8-d11}, [%[f]], %[up]\n\tvld1.32 {d28-d31}, [%[d]], %[dn]\n\t"
#define KORVANE_AFTER_ODD "vld1.32 {d12-d15}, [%[f]], %[up]\n\tvld1.32 {d24-d27}, [%[d]], %[dn]\n\t"
    static void chain6(const float* g, const float* f, const float* down, oct& s0,
                       oct& s1) noexcept {
        asm("vld1.32 {d0-d1}, [%[g]]!\n\t"
            "vld1.32 {d2}, [%[g]]\n\t"
            "vld1.32 {d8-d11}, [%[f]], %[up]\n\t"
            "vld1.32 {d12-d15}, [%[f]], %[up]\n\t"
            "vld1.32 {d28-d31}, [%[d]], %[dn]\n\t"
            "vld1.32 {d24-d27}, [%[d]], %[dn]\n\t"
            KORVANE_EVEN("d0[0]") KORVANE_AFTER_EVEN
            KORVANE_ODD("d0[1]") KORVANE_AFTER_ODD
            KORVANE_EVEN("d1[0]") KORVANE_AFTER_EVEN
            KORVANE_ODD("d1[1]") KORVANE_AFTER_ODD
            KORVANE_EVEN("d2[0]") KORVANE_AFTER_EVEN
            KORVANE_ODD("d2[1]")
            : [a0] "+w"(s0.lo), [a1] "+w"(s0.hi), [b0] "+w"(s1.lo), [b1] "+w"(s1.hi),
              [g] "+r"(g), [f] "+r"(f), [d] "+r"(down)
            : [up] "r"(ptrdiff_t(kBlockLanes * sizeof(float))),
              [dn] "r"(-ptrdiff_t(kBlockLanes * sizeof(float)))
            : "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10",
              "d11", "d12", "d13", "d14", "d15", "d24", "d25", "d26", "d27", "d28", "d29",
              "d30", "d31");
    }
#undef KORVANE_PAIR
#undef KORVANE_EVEN
#undef KORVANE_ODD
#undef KORVANE_AFTER_EVEN
#undef KORVANE_AFTER_ODD
    // T blocks of a half-band row's outputs from window w (decimate_loop.h's
    // half_run, each output's pairs in its order, then its middle tap), written
    // out: left to the compiler, every frame offset gets an address of its own,
    // and spills. Pair q's forward frames w + q are read going up a float at a
    // time and its backward ones w + 23 - q going down, so no load needs an
    // offset; the pairs alternate q8-q11 and q4-q7, each loaded a pair ahead, the
    // sums in q12-q13, the coefficients held in q0-q3 for the multiplies by a
    // lane. The first pair's product starts the sum: 0 + p differs from p only
    // in a zero's sign, which no later sum or rounding to int16 keeps.
#define KORVANE_HALF_A "vld1.32 {d16-d19}, [%[f]], %[up]\n\tvld1.32 {d20-d23}, [%[r]], %[dn]\n\t"
#define KORVANE_HALF_B "vld1.32 {d8-d11}, [%[f]], %[up]\n\tvld1.32 {d12-d15}, [%[r]], %[dn]\n\t"
#define KORVANE_HALF_SUM(op, f0, f1, b0, b1, lane)                      \
    "vadd.f32 " f0 ", " f0 ", " b0 "\n\tvadd.f32 " f1 ", " f1 ", " b1 "\n\t" \
    op " q12, " f0 ", " lane "\n\t" op " q13, " f1 ", " lane "\n\t"
#define KORVANE_SUM_A(op, lane) KORVANE_HALF_SUM(op, "q8", "q9", "q10", "q11", lane)
#define KORVANE_SUM_B(lane) KORVANE_HALF_SUM("vmla.f32", "q4", "q5", "q6", "q7", lane)
    template <size_t T>
    static void half_blocks(const float* h, const float* w, const float* middle,
                            float* y) noexcept {
        static_assert(kHalfBandPairs == 12, "the pairs' lanes are written for twelve");
        register float32x4_t c0 asm("q0") = vld1q_f32(h);
        register float32x4_t c1 asm("q1") = vld1q_f32(h + 4);
        register float32x4_t c2 asm("q2") = vld1q_f32(h + 8);
        register float32x4_t c3 asm("q3") = vld1q_dup_f32(h + kHalfBandPairs);
        for (size_t b = 0; b < T; ++b) {
            const float* f = w + b * kBlockLanes;
            const float* r = f + 2 * kHalfBandPairs - 1;
            asm(KORVANE_HALF_A KORVANE_HALF_B
                KORVANE_SUM_A("vmul.f32", "d0[0]") KORVANE_HALF_A KORVANE_SUM_B("d0[1]")
                KORVANE_HALF_B KORVANE_SUM_A("vmla.f32", "d1[0]") KORVANE_HALF_A
                KORVANE_SUM_B("d1[1]") KORVANE_HALF_B KORVANE_SUM_A("vmla.f32", "d2[0]")
                KORVANE_HALF_A KORVANE_SUM_B("d2[1]") KORVANE_HALF_B
                KORVANE_SUM_A("vmla.f32", "d3[0]") KORVANE_HALF_A KORVANE_SUM_B("d3[1]")
                KORVANE_HALF_B KORVANE_SUM_A("vmla.f32", "d4[0]") KORVANE_HALF_A
                KORVANE_SUM_B("d4[1]") KORVANE_HALF_B KORVANE_SUM_A("vmla.f32", "d5[0]")
                "vld1.32 {d16-d19}, [%[m]]\n\t"
                KORVANE_SUM_B("d5[1]")
                "vmla.f32 q12, q8, d6[0]\n\t"
                "vmla.f32 q13, q9, d6[0]\n\t"
                "vst1.32 {d24-d27}, [%[y]]"
                : [f] "+r"(f), [r] "+r"(r),
                  "=m"(*reinterpret_cast<float(*)[kBlockLanes]>(y + b * kBlockLanes))
                : [m] "r"(middle + b * kBlockLanes), [y] "r"(y + b * kBlockLanes),
                  [up] "r"(ptrdiff_t(sizeof(float))), [dn] "r"(-ptrdiff_t(sizeof(float))),
                  "w"(c0), "w"(c1), "w"(c2), "w"(c3)
                : "memory", "d8", "d9", "d10", "d11", "d12", "d13", "d14", "d15", "d16", "d17",
                  "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27");
        }
    }
#undef KORVANE_HALF_A
#undef KORVANE_HALF_B
#undef KORVANE_HALF_SUM
#undef KORVANE_SUM_A
#undef KORVANE_SUM_B
    static oct mul_by(const oct& g, frame f) noexcept {
        return {vmulq_f32(g.lo, f), vmulq_f32(g.hi, f)};
    }
};

}  // namespace

const kernel kKernelNeon = kernel_entry<dot_neon, lanes_neon>("neon", kCpuNeon);

}  // namespace korvane_rs
