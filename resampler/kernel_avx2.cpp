// Compiled with -mavx2 -mfma alone.
#include <immintrin.h>

#include "resampler/convert_loop.h"
#include "resampler/kernel.h"
#include "resampler/round_x86.h"

namespace korvane_rs {

namespace {

// Fused multiply-adds into several independent sums per dot product: one sum
// would wait on the adder's latency at every step. Every sum of a call is built
// and folded alike, so an output comes out the same whichever slot computes it.
struct dot_avx2 {
    // A coefficient vector that feeds two FMAs stays in a register: left alone,
    // the compiler folds its load into each of them.
    static __m256 in_register(__m256 v) noexcept {
        asm("" : "+x"(v));
        return v;
    }
    // Four eight-lane sums to one vector of four, every lane added in one order.
    static __m128 fold4(__m256 a, __m256 b, __m256 c, __m256 d) noexcept {
        const __m256 s = _mm256_hadd_ps(_mm256_hadd_ps(a, b), _mm256_hadd_ps(c, d));
        return _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
    }
    // y = {x0 . h0, x1 . h1}, four sums each so a mono row is four chains deep.
    template <bool SharedRow>
    __attribute__((always_inline)) static void two(const float* x0, const float* h0,
                                                   const float* x1, const float* h1, size_t n,
                                                   float* y) noexcept {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        __m256 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        auto step = [&](size_t i, __m256& a, __m256& b) {
            const __m256 g0 = _mm256_load_ps(h0 + i);
            const __m256 g1 = SharedRow ? in_register(g0) : _mm256_load_ps(h1 + i);
            a = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + i), SharedRow ? g1 : g0, a);
            b = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + i), g1, b);
        };
        size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            step(i, a0, b0);
            step(i + 8, a1, b1);
            step(i + 16, a2, b2);
            step(i + 24, a3, b3);
        }
        for (; i < n; i += 8) step(i, a0, b0);
        const __m256 a = _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
        const __m256 b = _mm256_add_ps(_mm256_add_ps(b0, b1), _mm256_add_ps(b2, b3));
        _mm_storeu_ps(y, fold4(a, b, a, b));
    }
    __attribute__((always_inline)) static void dot_pair(const float* x0, const float* h0, const float* x1, const float* h1,
                         size_t n, float* y) noexcept {
        two<false>(x0, h0, x1, h1, n, y);
    }
    __attribute__((always_inline)) static void dot2(const float* x0, const float* x1, const float* h, size_t n,
                     float* y) noexcept {
        two<true>(x0, h, x1, h, n, y);
    }
    // y = {x0 . h0, (x0 + xs) . h0, x1 . h1, (x1 + xs) . h1}: two stereo frames,
    // two sums each, every coefficient load serving both channels.
    __attribute__((always_inline)) static void dot_quad(const float* x0, const float* x1, const float* h0, const float* h1,
                         size_t n, size_t xs, float* y) noexcept {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, b0 = a0, b1 = a0;
        __m256 c0 = a0, c1 = a0, d0 = a0, d1 = a0;
        const float* r0 = x0 + xs;
        const float* r1 = x1 + xs;
        auto step = [&](size_t i, __m256& a, __m256& b, __m256& c, __m256& d) {
            const __m256 g0 = in_register(_mm256_load_ps(h0 + i));
            const __m256 g1 = in_register(_mm256_load_ps(h1 + i));
            a = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + i), g0, a);
            b = _mm256_fmadd_ps(_mm256_loadu_ps(r0 + i), g0, b);
            c = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + i), g1, c);
            d = _mm256_fmadd_ps(_mm256_loadu_ps(r1 + i), g1, d);
        };
        size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            step(i, a0, b0, c0, d0);
            step(i + 8, a1, b1, c1, d1);
        }
        if (i < n) step(i, a0, b0, c0, d0);
        _mm_storeu_ps(y, fold4(_mm256_add_ps(a0, a1), _mm256_add_ps(b0, b1),
                               _mm256_add_ps(c0, c1), _mm256_add_ps(d0, d1)));
    }
    static void round4(const float* y, int16_t* out) noexcept { round4_x86(y, out); }
};

}  // namespace

const kernel kKernelAvx2 = {
    "avx2",
    kCpuAvx2Fma,
    true,
    {{convert_loop<dot_avx2, 1, false>::run, convert_loop<dot_avx2, 1, true>::run},
     {convert_loop<dot_avx2, 2, false>::run, convert_loop<dot_avx2, 2, true>::run}},
    lone_dot<dot_avx2>,
    dot_avx2::round4,
};

}  // namespace korvane_rs
