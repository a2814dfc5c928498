// Compiled with -mavx2 -mfma alone.
#include <immintrin.h>

#include <cstring>

#include "resampler/convert_loop.h"
#include "resampler/deal_x86.h"
#include "resampler/decimate_loop.h"
#include "resampler/kernel_entry.h"
#include "resampler/lane_dots.h"
#include "resampler/output_x86.h"

namespace korvane_rs {

namespace {

// Spread blocks and four stereo outputs per pass, where the loads bound the rational
// loop's pairs; shifted windows on mono alone (on stereo the shuffles cost more than
// the loads they save); the phase streams gathered by 16-byte shuffles, but mono
// int16 in steps of 2 and mono float in steps of 3, dealt by 32-byte ones. Eight
// one-chain sums, two window vectors and four rows' fill 14 of the 16 registers.
constexpr abilities kCan = {/*fused=*/true, /*spread=*/true, /*whole_entries=*/false,
                            /*octets=*/true, /*shifted_windows=*/true,
                            /*takes_frames=*/false,
                            /*moving_loads=*/false, /*deals_groups=*/true,
                            /*split_narrow=*/true,
                            /*blend_steps=*/false, /*gives_frames=*/false,
                            /*rows_ahead=*/false};

// Fused multiply-adds into two sums per window, over alternate runs of eight
// taps, so even a pair of outputs is four chains deep; stereo on padded rows,
// made four outputs at a time (dot_octet), keeps one sum per window, as the
// scalar reference's eight lanes. Every sum of a call is built and folded alike,
// so an output comes out the same whichever slot computes it.
struct sum_avx2 {
    static constexpr const abilities& can = kCan;
    static constexpr unsigned kWidth = 8;
    using row = __m256;
    static row loadu(const float* x) noexcept { return _mm256_loadu_ps(x); }
    static row keep(row r) noexcept {
        asm("" : "+x"(r));
        return r;
    }
    __m256 lo = _mm256_setzero_ps(), hi = _mm256_setzero_ps();
    static row madd(row sum, row x, row h) noexcept { return _mm256_fmadd_ps(x, h, sum); }
    static row blend(row a, row b, row f) noexcept {
        return _mm256_fmadd_ps(f, _mm256_sub_ps(b, a), a);
    }
    static row splat(float f) noexcept { return _mm256_set1_ps(f); }
    // Within each 128-bit half, alignr takes S floats on from {a's half, the
    // half after it}: {a's high half, b's low half} is the half after a's low one.
    template <unsigned S>
    static row shift(row a, row b) noexcept {
        // Not vperm2f128, which this family splits into many more micro-ops.
        const __m128 a_hi = _mm256_extractf128_ps(a, 1);
        const __m256i mid = _mm256_castps_si256(
            _mm256_insertf128_ps(_mm256_castps128_ps256(a_hi), _mm256_castps256_ps128(b), 1));
        return _mm256_castsi256_ps(_mm256_alignr_epi8(mid, _mm256_castps_si256(a), 4 * S));
    }
    // Four sums to four floats, every lane added in one order: each sum's halves
    // added, then the four transposed so three adds serve all. Not vhaddps, whose
    // chain of three is longer and, on this family, more micro-ops.
    static void fold4(const sum_avx2& a, const sum_avx2& b, const sum_avx2& c,
                      const sum_avx2& d, float* y) noexcept {
        fold4_x86(a.halves(), b.halves(), c.halves(), d.halves(), y);
    }
    // Sums in lo alone: its eight lanes folded as the scalar reference folds its own.
    static void fold4_lo(const sum_avx2& a, const sum_avx2& b, const sum_avx2& c,
                         const sum_avx2& d, float* y) noexcept {
        fold4_x86(half_sum(a.lo), half_sum(b.lo), half_sum(c.lo), half_sum(d.lo), y);
    }

  private:
    static __m128 half_sum(__m256 s) noexcept {
        return _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
    }
    __m128 halves() const noexcept { return half_sum(_mm256_add_ps(lo, hi)); }
};

struct dot_avx2 : lane_dots<sum_avx2> {
    static void round4(const float* y, int16_t* out) noexcept { round4_x86(y, out); }
};

// A block's eight outputs in one vector, each lane a chain of fused multiply-adds.
struct lanes_avx2 : deals_x86 {
    static constexpr const abilities& can = kCan;
    static constexpr size_t kTile = 7;  // blocks a tile keeps in registers
    static constexpr size_t kHalfRun = 4;  // blocks a half-band step sums at once
    using oct = __m256;
    static oct zero() noexcept { return _mm256_setzero_ps(); }
    static oct load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static oct keep(oct v) noexcept { return sum_avx2::keep(v); }
    static oct splat(float f) noexcept { return _mm256_set1_ps(f); }
    // Four frames in both halves, then each in every lane by an in-lane shuffle: one
    // load for four broadcasts, where the loads bound the spread blocks.
    static oct quad(const float* p) noexcept { return _mm256_broadcast_ps((const __m128*)p); }
    template <int K>
    static oct lane(oct q) noexcept { return _mm256_permute_ps(q, K * 0x55); }
    static oct add(oct a, oct b) noexcept { return _mm256_add_ps(a, b); }
    static oct madd(oct s, oct g, oct x) noexcept { return _mm256_fmadd_ps(g, x, s); }
    static void store(oct v, float* p) noexcept { _mm256_storeu_ps(p, v); }
    static void round4(const float* y, int16_t* out) noexcept { round4_x86(y, out); }
    // Eight int16 in a 16-byte vector to eight floats at p.
    template <class V>
    static void widen8(const V& v, float* p) noexcept {
        static_assert(sizeof(V) == 16, "eight int16");
        __m128i x;
        std::memcpy(&x, &v, sizeof x);
        _mm256_storeu_ps(p, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(x)));
    }
    // Sixteen frames: each half's even and odd samples gathered apart by a byte
    // shuffle, the halves' quarters put in order, then each stream widened.
    template <unsigned D, unsigned C>
    static void deal(const int16_t* frames, float* dst, size_t stride) noexcept {
        static_assert(D == 2 && C == 1, "mono int16 in steps of 2");
        const __m256i apart = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14,
                                               15, 0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11,
                                               14, 15);
        const __m256i v = _mm256_permute4x64_epi64(
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames)),
                                apart),
            0xd8);
        _mm256_storeu_ps(dst, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(v))));
        _mm256_storeu_ps(dst + stride,
                         _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(v, 1))));
    }
    // Stream p of 24 frames is frames p, p + 3, ...: blended into one vector from
    // the three that hold them, each where it lies, then put in order.
    template <unsigned D, unsigned C>
    static void deal(const float* frames, float* dst, size_t stride) noexcept {
        static_assert(D == 3 && C == 1, "mono float in steps of 3");
        const __m256 a = _mm256_loadu_ps(frames), b = _mm256_loadu_ps(frames + 8),
                     c = _mm256_loadu_ps(frames + 16);
        const __m256 s0 = _mm256_blend_ps(_mm256_blend_ps(a, b, 0x92), c, 0x24);
        const __m256 s1 = _mm256_blend_ps(_mm256_blend_ps(a, b, 0x24), c, 0x49);
        const __m256 s2 = _mm256_blend_ps(_mm256_blend_ps(a, b, 0x49), c, 0x92);
        _mm256_storeu_ps(dst, _mm256_permutevar8x32_ps(s0, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5)));
        _mm256_storeu_ps(dst + stride,
                         _mm256_permutevar8x32_ps(s1, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6)));
        _mm256_storeu_ps(dst + 2 * stride,
                         _mm256_permutevar8x32_ps(s2, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7)));
    }
};

}  // namespace

const kernel kKernelAvx2 = kernel_entry<dot_avx2, lanes_avx2>("avx2", kCpuAvx2Fma);

}  // namespace korvane_rs
