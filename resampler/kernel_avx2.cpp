// Compiled with -mavx2 -mfma alone.
#include <immintrin.h>

#include "resampler/convert_loop.h"
#include "resampler/kernel.h"

namespace korvane_rs {

namespace {

// Fused multiply-adds into several independent sums: one sum would wait on the
// adder's latency at every step, and a mono row is a single chain.
struct dot_avx2 {
    static float fold(__m256 s8) noexcept {
        __m128 s = _mm_add_ps(_mm256_castps256_ps128(s8), _mm256_extractf128_ps(s8, 1));
        s = _mm_add_ps(s, _mm_movehl_ps(s, s));
        s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
        return _mm_cvtss_f32(s);
    }
    static float dot(const float* x, const float* h, size_t n) noexcept {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(x + i), _mm256_load_ps(h + i), a0);
            a1 = _mm256_fmadd_ps(_mm256_loadu_ps(x + i + 8), _mm256_load_ps(h + i + 8), a1);
            a2 = _mm256_fmadd_ps(_mm256_loadu_ps(x + i + 16), _mm256_load_ps(h + i + 16), a2);
            a3 = _mm256_fmadd_ps(_mm256_loadu_ps(x + i + 24), _mm256_load_ps(h + i + 24), a3);
        }
        for (; i < n; i += 8)
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(x + i), _mm256_load_ps(h + i), a0);
        return fold(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)));
    }
    // Two windows against one row, with four sums each: one coefficient load
    // serves two FMAs, and a 128-tap row is four steps deep rather than eight.
    static void dot2(const float* x0, const float* x1, const float* h, size_t n,
                     float* y) noexcept {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        __m256 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            const __m256 h0 = _mm256_load_ps(h + i), h1 = _mm256_load_ps(h + i + 8);
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + i), h0, a0);
            b0 = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + i), h0, b0);
            a1 = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + i + 8), h1, a1);
            b1 = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + i + 8), h1, b1);
            const __m256 h2 = _mm256_load_ps(h + i + 16), h3 = _mm256_load_ps(h + i + 24);
            a2 = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + i + 16), h2, a2);
            b2 = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + i + 16), h2, b2);
            a3 = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + i + 24), h3, a3);
            b3 = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + i + 24), h3, b3);
        }
        for (; i < n; i += 8) {
            const __m256 h0 = _mm256_load_ps(h + i);
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + i), h0, a0);
            b0 = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + i), h0, b0);
        }
        // Each channel folded as `dot` folds: a window gives the same sum whichever
        // of the two computes it.
        y[0] = fold(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)));
        y[1] = fold(_mm256_add_ps(_mm256_add_ps(b0, b1), _mm256_add_ps(b2, b3)));
    }
};

}  // namespace

const kernel kKernelAvx2 = {
    "avx2",
    kCpuAvx2Fma,
    true,
    {{convert_loop<dot_avx2, 1, false>::run, convert_loop<dot_avx2, 1, true>::run},
     {convert_loop<dot_avx2, 2, false>::run, convert_loop<dot_avx2, 2, true>::run}},
    dot_avx2::dot,
};

}  // namespace korvane_rs
