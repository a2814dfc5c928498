// Compiled with -msse2 alone.
#include <emmintrin.h>

#include "resampler/convert_loop.h"
#include "resampler/kernel.h"
#include "resampler/round_x86.h"

namespace korvane_rs {

namespace {

// Two four-lane sums stand for the reference's eight lanes and are folded in its
// order, with a separate multiply and add, so the result is the scalar one exactly.
struct dot_sse2 {
    struct sum {
        __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
        void add(const float* x, __m128 h_lo, __m128 h_hi) noexcept {
            lo = _mm_add_ps(lo, _mm_mul_ps(_mm_loadu_ps(x), h_lo));
            hi = _mm_add_ps(hi, _mm_mul_ps(_mm_loadu_ps(x + 4), h_hi));
        }
        __m128 lanes() const noexcept { return _mm_add_ps(lo, hi); }
    };
    // Lane j of the result folds s_j as the reference folds its lanes:
    // (l0 + l2) + (l1 + l3), the four sums transposed so one add serves all.
    static __m128 fold4(__m128 s0, __m128 s1, __m128 s2, __m128 s3) noexcept {
        const __m128 lo01 = _mm_unpacklo_ps(s0, s1), lo23 = _mm_unpacklo_ps(s2, s3);
        const __m128 hi01 = _mm_unpackhi_ps(s0, s1), hi23 = _mm_unpackhi_ps(s2, s3);
        const __m128 l0 = _mm_movelh_ps(lo01, lo23), l1 = _mm_movehl_ps(lo23, lo01);
        const __m128 l2 = _mm_movelh_ps(hi01, hi23), l3 = _mm_movehl_ps(hi23, hi01);
        return _mm_add_ps(_mm_add_ps(l0, l2), _mm_add_ps(l1, l3));
    }
    __attribute__((always_inline)) static void dot_pair(const float* x0, const float* h0, const float* x1, const float* h1,
                         size_t n, float* y) noexcept {
        sum a, b;
        for (size_t i = 0; i < n; i += 8) {
            a.add(x0 + i, _mm_load_ps(h0 + i), _mm_load_ps(h0 + i + 4));
            b.add(x1 + i, _mm_load_ps(h1 + i), _mm_load_ps(h1 + i + 4));
        }
        _mm_storeu_ps(y, fold4(a.lanes(), b.lanes(), a.lanes(), b.lanes()));
    }
    __attribute__((always_inline)) static void dot2(const float* x0, const float* x1, const float* h, size_t n,
                     float* y) noexcept {
        sum a, b;
        for (size_t i = 0; i < n; i += 8) {
            const __m128 h_lo = _mm_load_ps(h + i), h_hi = _mm_load_ps(h + i + 4);
            a.add(x0 + i, h_lo, h_hi);
            b.add(x1 + i, h_lo, h_hi);
        }
        _mm_storeu_ps(y, fold4(a.lanes(), b.lanes(), a.lanes(), b.lanes()));
    }
    __attribute__((always_inline)) static void dot_quad(const float* x0, const float* x1, const float* h0, const float* h1,
                         size_t n, size_t xs, float* y) noexcept {
        sum a, b, c, d;
        for (size_t i = 0; i < n; i += 8) {
            const __m128 g0_lo = _mm_load_ps(h0 + i), g0_hi = _mm_load_ps(h0 + i + 4);
            const __m128 g1_lo = _mm_load_ps(h1 + i), g1_hi = _mm_load_ps(h1 + i + 4);
            a.add(x0 + i, g0_lo, g0_hi);
            b.add(x0 + xs + i, g0_lo, g0_hi);
            c.add(x1 + i, g1_lo, g1_hi);
            d.add(x1 + xs + i, g1_lo, g1_hi);
        }
        _mm_storeu_ps(y, fold4(a.lanes(), b.lanes(), c.lanes(), d.lanes()));
    }
    static void round4(const float* y, int16_t* out) noexcept { round4_x86(y, out); }
};

}  // namespace

const kernel kKernelSse2 = {
    "sse2",
    kCpuSse2,
    false,
    {{convert_loop<dot_sse2, 1, false>::run, convert_loop<dot_sse2, 1, true>::run},
     {convert_loop<dot_sse2, 2, false>::run, convert_loop<dot_sse2, 2, true>::run}},
    lone_dot<dot_sse2>,
    dot_sse2::round4,
};

}  // namespace korvane_rs
