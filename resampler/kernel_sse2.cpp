// Compiled with -msse2 alone.
#include <emmintrin.h>

#include "resampler/convert_loop.h"
#include "resampler/deal_x86.h"
#include "resampler/decimate_loop.h"
#include "resampler/kernel_entry.h"
#include "resampler/lane_dots.h"
#include "resampler/output_x86.h"

namespace korvane_rs {

namespace {

// Spread blocks going up, of whole entries added in the reference's order
// (spread_exact.h), the stereo class walk and fold its own; its own input widening,
// and its own dealing of mono phase streams; the blended table laid out with its
// steps, its blend one multiply and one add, its rows made a pass ahead.
constexpr abilities kCan = {/*fused=*/false, /*spread=*/true, /*whole_entries=*/true,
                            /*octets=*/false, /*shifted_windows=*/false,
                            /*takes_frames=*/true,
                            /*moving_loads=*/false, /*deals_groups=*/true,
                            /*split_narrow=*/false,
                            /*blend_steps=*/true, /*gives_frames=*/true,
                            /*rows_ahead=*/true};

// Two four-lane sums stand for the reference's eight lanes and are folded in its
// order, with a separate multiply and add, so the result is the scalar one exactly.
struct sum_sse2 {
    static constexpr const abilities& can = kCan;
    static constexpr unsigned kWidth = 4;
    using row = __m128;
    static row loadu(const float* x) noexcept { return _mm_loadu_ps(x); }
    static row load(const float* x) noexcept { return _mm_load_ps(x); }
    static row keep(row r) noexcept {
        asm("" : "+x"(r));
        return r;
    }
    __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
    static row madd(row sum, row x, row h) noexcept { return _mm_add_ps(sum, _mm_mul_ps(x, h)); }
    static row blend(row a, row b, row f) noexcept {
        return _mm_add_ps(a, _mm_mul_ps(f, _mm_sub_ps(b, a)));
    }
    static row splat(float f) noexcept { return _mm_set1_ps(f); }
    // Each sum's lanes folded as the reference folds them.
    static void fold4(const sum_sse2& a, const sum_sse2& b, const sum_sse2& c,
                      const sum_sse2& d, float* y) noexcept {
        fold4_x86(a.lanes(), b.lanes(), c.lanes(), d.lanes(), y);
    }

  private:
    __m128 lanes() const noexcept { return _mm_add_ps(lo, hi); }
};

struct dot_sse2 : lane_dots<sum_sse2> {
    static void round4(const float* y, int16_t* out) noexcept { round4_x86(y, out); }
    // Eight frames widened by shifts within 32-bit lanes, stereo's channels parted on
    // the way: the compiler's generic split goes through memory a sample at a time.
    template <unsigned Channels>
    static void take8(const int16_t* frames, float* h, size_t ring) noexcept {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames));
        if constexpr (Channels == 1) {
            // Each sample in a lane's high half, shifted down with its sign.
            twice(_mm_srai_epi32(_mm_unpacklo_epi16(a, a), 16),
                  _mm_srai_epi32(_mm_unpackhi_epi16(a, a), 16), h, ring);
        } else {
            // A frame per lane: channel 0 in its low half, channel 1 in its high.
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 8));
            twice(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                  _mm_srai_epi32(_mm_slli_epi32(b, 16), 16), h, ring);
            twice(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16), h + 2 * ring, ring);
        }
    }

  private:
    // Eight samples into both laps of a channel's ring.
    static void twice(__m128i lo, __m128i hi, float* at, size_t ring) noexcept {
        const __m128 l = _mm_cvtepi32_ps(lo), u = _mm_cvtepi32_ps(hi);
        _mm_storeu_ps(at, l);
        _mm_storeu_ps(at + 4, u);
        _mm_storeu_ps(at + ring, l);
        _mm_storeu_ps(at + ring + 4, u);
    }
};

// Two four-lane vectors for a block's eight outputs, multiplied and added apart
// as the reference does.
struct lanes_sse2 : deals_x86 {
    static constexpr const abilities& can = kCan;
    // Blocks a tile shares its loads across: more sums than the registers hold,
    // which measured faster than three: the adds bound this kernel, not the
    // sums' moves.
    static constexpr size_t kTile = 7;
    static constexpr size_t kHalfRun = 8;  // a half-band step's whole tile at once
    struct oct {
        __m128 lo, hi;
    };
    static oct zero() noexcept { return {_mm_setzero_ps(), _mm_setzero_ps()}; }
    static oct load(const float* p) noexcept { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
    static oct splat(float f) noexcept { return {_mm_set1_ps(f), _mm_set1_ps(f)}; }
    static oct keep(oct v) noexcept {
        asm("" : "+x"(v.lo), "+x"(v.hi));
        return v;
    }
    // Eight floats at p, or one in every lane, then p moved on by `step` floats.
    template <int P = 0>
    static oct load_on(const float*& p, ptrdiff_t step) noexcept {
        const oct v = load(p);
        p += step;
        return v;
    }
    // A frame in every lane of one vector, then p moved on by `step` floats; and a
    // block's eight lanes multiplied by it.
    using frame = __m128;
    static frame splat_on(const float*& p, ptrdiff_t step) noexcept {
        const frame v = _mm_set1_ps(*p);
        p += step;
        return v;
    }
    static oct madd_by(const oct& s, const oct& g, frame f) noexcept {
        return {_mm_add_ps(s.lo, _mm_mul_ps(g.lo, f)), _mm_add_ps(s.hi, _mm_mul_ps(g.hi, f))};
    }
    static oct mul_by(const oct& g, frame f) noexcept {
        return {_mm_mul_ps(g.lo, f), _mm_mul_ps(g.hi, f)};
    }
    static oct add(const oct& a, const oct& b) noexcept {
        return {_mm_add_ps(a.lo, b.lo), _mm_add_ps(a.hi, b.hi)};
    }
    static oct madd(const oct& s, const oct& g, const oct& x) noexcept {
        return {_mm_add_ps(s.lo, _mm_mul_ps(g.lo, x.lo)), _mm_add_ps(s.hi, _mm_mul_ps(g.hi, x.hi))};
    }
    static void store(const oct& v, float* p) noexcept {
        _mm_storeu_ps(p, v.lo);
        _mm_storeu_ps(p + 4, v.hi);
    }
    static void store_on(const oct& v, float*& p) noexcept {
        store(v, p);
        p += 8;
    }
    static void round4(const float* y, int16_t* out) noexcept { round4_x86(y, out); }
    // Sixteen frames, each 32-bit lane an even sample under an odd one: shifts
    // sign-extend each into its own lane.
    template <unsigned D, unsigned C>
    static void deal(const int16_t* frames, float* dst, size_t stride) noexcept {
        static_assert(D == 2 && C == 1, "mono int16 in steps of 2");
        for (unsigned half = 0; half < 2; ++half) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 8 * half));
            _mm_storeu_ps(dst + 4 * half, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(v, 16), 16)));
            _mm_storeu_ps(dst + stride + 4 * half, _mm_cvtepi32_ps(_mm_srai_epi32(v, 16)));
        }
    }
    // Twice twelve frames a b c into streams of frames 0, 3, 6, 9; 1, 4, 7, 10 and
    // 2, 5, 8, 11: five shuffles, each stream's last from pieces two others share.
    template <unsigned D, unsigned C>
    static void deal(const float* frames, float* dst, size_t stride) noexcept {
        static_assert(D == 3 && C == 1, "mono float in steps of 3");
        for (unsigned half = 0; half < 2; ++half, frames += 12, dst += 4) {
            const __m128 a = _mm_loadu_ps(frames), b = _mm_loadu_ps(frames + 4),
                         c = _mm_loadu_ps(frames + 8);
            const __m128 bc = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // b2 b3 c1 c2
            const __m128 ab = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // a1 a2 b0 b1
            _mm_storeu_ps(dst, _mm_shuffle_ps(a, bc, _MM_SHUFFLE(2, 0, 3, 0)));
            _mm_storeu_ps(dst + stride, _mm_shuffle_ps(ab, bc, _MM_SHUFFLE(3, 1, 2, 0)));
            _mm_storeu_ps(dst + 2 * stride, _mm_shuffle_ps(ab, c, _MM_SHUFFLE(3, 0, 3, 1)));
        }
    }
    // A stereo spread block's class sums k ([slot][channel][vector][8], the slots
    // in the fold's order) folded as spread_exact's stereo folds them, then rounded
    // as round4 and interleaved into its sixteen frames at y: the generic fold
    // stores the sums, reloads them to interleave a float at a time, and rounds
    // four frames a pack.
    static void fold_frames(const float* k, int16_t* y) noexcept {
        for (unsigned v = 0; v < 2; ++v) {
            const __m128i l = pack8(k + v * 8), r = pack8(k + 16 + v * 8);
            __m128i* to = reinterpret_cast<__m128i*>(y + v * 16);
            _mm_storeu_si128(to, _mm_unpacklo_epi16(l, r));
            _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(l, r));
        }
    }

  private:
    // One channel's eight lanes of a vector, slots ((s0 + s1) + (s2 + s3)) +
    // ((s4 + s5) + (s6 + s7)), 32 floats apart, rounded and saturated to int16.
    static __m128i pack8(const float* p) noexcept {
        return _mm_packs_epi32(_mm_cvtps_epi32(fold8(p)), _mm_cvtps_epi32(fold8(p + 4)));
    }
    static __m128 fold8(const float* p) noexcept {
        auto at = [p](unsigned s) noexcept { return _mm_load_ps(p + 32 * s); };
        const __m128 lo = _mm_add_ps(_mm_add_ps(at(0), at(1)), _mm_add_ps(at(2), at(3)));
        const __m128 hi = _mm_add_ps(_mm_add_ps(at(4), at(5)), _mm_add_ps(at(6), at(7)));
        return _mm_add_ps(lo, hi);
    }

  public:
    // A stereo spread block's class walk (spread_exact.h): the first entry sets the
    // sums, the rest go two a round through the written-out entry.
    static void stereo_class(const float* fl, const float* fr, const float* g, size_t entries,
                             ptrdiff_t step, float* out) noexcept {
        const frame xl = splat_on(fl, 8), xr = splat_on(fr, 8);
        const oct g0 = load(g), g1 = load(g + 8);
        g += step;
        oct l0 = mul_by(g0, xl), r0 = mul_by(g0, xr), l1 = mul_by(g1, xl), r1 = mul_by(g1, xr);
        // Bounded by the frames' end, not counted down: measured faster here.
        const float* const end = fl + 8 * (entries - 1);
        for (; fl + 8 < end;) {
            meet_stereo(fl, fr, g, step, l0, l1, r0, r1);
            meet_stereo(fl, fr, g, step, l0, l1, r0, r1);
        }
        if (fl < end) meet_stereo(fl, fr, g, step, l0, l1, r0, r1);
        store_on(l0, out);
        store_on(l1, out);
        store_on(r0, out);
        store_on(r1, out);
    }

  private:
    // A stereo spread entry, written out: the compiler, holding both entries of a
    // round's loads, spills the sums, where each multiply reading its coefficients
    // from memory leaves room for all eight.
    static void meet_stereo(const float*& fl, const float*& fr, const float*& g,
                            ptrdiff_t step, oct& l0, oct& l1, oct& r0, oct& r1) noexcept {
        __m128 xl, xr, t;
        __m128 a0 = l0.lo, a1 = l0.hi, a2 = l1.lo, a3 = l1.hi;
        __m128 b0 = r0.lo, b1 = r0.hi, b2 = r1.lo, b3 = r1.hi;
        asm("movss %[fl], %[xl]\n\t"
            "shufps $0, %[xl], %[xl]\n\t"
            "movss %[fr], %[xr]\n\t"
            "shufps $0, %[xr], %[xr]\n\t"
            "movaps %[xl], %[t]\n\t"
            "mulps 0(%[g]), %[t]\n\t"
            "addps %[t], %[l0a]\n\t"
            "movaps %[xr], %[t]\n\t"
            "mulps 0(%[g]), %[t]\n\t"
            "addps %[t], %[r0a]\n\t"
            "movaps %[xl], %[t]\n\t"
            "mulps 16(%[g]), %[t]\n\t"
            "addps %[t], %[l0b]\n\t"
            "movaps %[xr], %[t]\n\t"
            "mulps 16(%[g]), %[t]\n\t"
            "addps %[t], %[r0b]\n\t"
            "movaps %[xl], %[t]\n\t"
            "mulps 32(%[g]), %[t]\n\t"
            "addps %[t], %[l1a]\n\t"
            "movaps %[xr], %[t]\n\t"
            "mulps 32(%[g]), %[t]\n\t"
            "addps %[t], %[r1a]\n\t"
            "mulps 48(%[g]), %[xl]\n\t"
            "addps %[xl], %[l1b]\n\t"
            "mulps 48(%[g]), %[xr]\n\t"
            "addps %[xr], %[r1b]"
            : [l0a] "+x"(a0), [l0b] "+x"(a1), [l1a] "+x"(a2), [l1b] "+x"(a3),
              [r0a] "+x"(b0), [r0b] "+x"(b1), [r1a] "+x"(b2), [r1b] "+x"(b3),
              [xl] "=&x"(xl), [xr] "=&x"(xr), [t] "=&x"(t)
            : [fl] "m"(*fl), [fr] "m"(*fr), [g] "r"(g),
              "m"(*reinterpret_cast<const float(*)[16]>(g)));
        l0 = {a0, a1};
        l1 = {a2, a3};
        r0 = {b0, b1};
        r1 = {b2, b3};
        fl += 8;
        fr += 8;
        g += step;
    }
};

}  // namespace

const kernel kKernelSse2 = kernel_entry<dot_sse2, lanes_sse2>("sse2", kCpuSse2);

}  // namespace korvane_rs
