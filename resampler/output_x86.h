// How the x86 kernels turn sums into outputs: the fold of four sums and the
// rounding. Included by each kernel file and compiled with its flags; internal to
// each file, so no wider instruction leaks into another's.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace korvane_rs {
namespace {

// Lane j of y folds s_j as the scalar reference folds its lanes: (l0 + l2) +
// (l1 + l3), the four sums transposed so one add serves all.
inline void fold4_x86(__m128 s0, __m128 s1, __m128 s2, __m128 s3, float* y) noexcept {
    const __m128 lo01 = _mm_unpacklo_ps(s0, s1), lo23 = _mm_unpacklo_ps(s2, s3);
    const __m128 hi01 = _mm_unpackhi_ps(s0, s1), hi23 = _mm_unpackhi_ps(s2, s3);
    const __m128 l0 = _mm_movelh_ps(lo01, lo23), l1 = _mm_movehl_ps(lo23, lo01);
    const __m128 l2 = _mm_movelh_ps(hi01, hi23), l3 = _mm_movehl_ps(hi23, hi01);
    _mm_storeu_ps(y, _mm_add_ps(_mm_add_ps(l0, l2), _mm_add_ps(l1, l3)));
}

// Four floats to int16: the convert rounds as MXCSR says, to nearest even, and the
// pack saturates, as the scalar reference does.
inline void round4_x86(const float* y, int16_t* out) noexcept {
    const __m128i v = _mm_cvtps_epi32(_mm_loadu_ps(y));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(v, v));
}

}  // namespace
}  // namespace korvane_rs
