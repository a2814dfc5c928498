// Compiled with -msse2 alone.
#include <emmintrin.h>

#include "resampler/convert_loop.h"
#include "resampler/kernel.h"

namespace korvane_rs {

namespace {

// Two four-lane sums stand for the reference's eight lanes and are folded in its
// order, with a separate multiply and add, so the result is the scalar one exactly.
struct dot_sse2 {
    static float fold(__m128 lo, __m128 hi) noexcept {
        __m128 s = _mm_add_ps(lo, hi);
        s = _mm_add_ps(s, _mm_movehl_ps(s, s));
        s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
        return _mm_cvtss_f32(s);
    }
    static float dot(const float* x, const float* h, size_t n) noexcept {
        __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
        for (size_t i = 0; i < n; i += 8) {
            lo = _mm_add_ps(lo, _mm_mul_ps(_mm_loadu_ps(x + i), _mm_load_ps(h + i)));
            hi = _mm_add_ps(hi, _mm_mul_ps(_mm_loadu_ps(x + i + 4), _mm_load_ps(h + i + 4)));
        }
        return fold(lo, hi);
    }
    static void dot2(const float* x0, const float* x1, const float* h, size_t n,
                     float* y) noexcept {
        __m128 lo0 = _mm_setzero_ps(), hi0 = lo0, lo1 = lo0, hi1 = lo0;
        for (size_t i = 0; i < n; i += 8) {
            const __m128 h_lo = _mm_load_ps(h + i), h_hi = _mm_load_ps(h + i + 4);
            lo0 = _mm_add_ps(lo0, _mm_mul_ps(_mm_loadu_ps(x0 + i), h_lo));
            hi0 = _mm_add_ps(hi0, _mm_mul_ps(_mm_loadu_ps(x0 + i + 4), h_hi));
            lo1 = _mm_add_ps(lo1, _mm_mul_ps(_mm_loadu_ps(x1 + i), h_lo));
            hi1 = _mm_add_ps(hi1, _mm_mul_ps(_mm_loadu_ps(x1 + i + 4), h_hi));
        }
        y[0] = fold(lo0, hi0);
        y[1] = fold(lo1, hi1);
    }
};

}  // namespace

const kernel kKernelSse2 = {
    "sse2",
    kCpuSse2,
    false,
    {{convert_loop<dot_sse2, 1, false>::run, convert_loop<dot_sse2, 1, true>::run},
     {convert_loop<dot_sse2, 2, false>::run, convert_loop<dot_sse2, 2, true>::run}},
    dot_sse2::dot,
};

}  // namespace korvane_rs
