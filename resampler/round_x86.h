// The rounding of the x86 kernels, included by each kernel file and compiled with
// its flags; internal to each file, so no wider instruction leaks into another's.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace korvane_rs {
namespace {

// Four floats to int16: the convert rounds as MXCSR says, to nearest even, and the
// pack saturates, as the scalar reference does.
inline void round4_x86(const float* y, int16_t* out) noexcept {
    const __m128i v = _mm_cvtps_epi32(_mm_loadu_ps(y));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(v, v));
}

}  // namespace
}  // namespace korvane_rs
