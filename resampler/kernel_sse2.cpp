// Compiled with -msse2 alone.
#include <emmintrin.h>

#include "resampler/convert_loop.h"
#include "resampler/decimate_loop.h"
#include "resampler/kernel_entry.h"
#include "resampler/lane_dots.h"
#include "resampler/output_x86.h"

namespace korvane_rs {

namespace {

// Spread blocks going up, added in the reference's order (spread_exact.h).
constexpr abilities kCan = {/*fused=*/false, /*spread=*/true, /*whole_entries=*/false,
                            /*octets=*/false, /*shifted_windows=*/false,
                            /*takes_frames=*/false,
                            /*moving_loads=*/false, /*deals_groups=*/false,
                            /*split_narrow=*/false,
                            /*blend_steps=*/false, /*gives_frames=*/false};

// Two four-lane sums stand for the reference's eight lanes and are folded in its
// order, with a separate multiply and add, so the result is the scalar one exactly.
struct sum_sse2 {
    static constexpr const abilities& can = kCan;
    static constexpr unsigned kWidth = 4;
    using row = __m128;
    static row loadu(const float* x) noexcept { return _mm_loadu_ps(x); }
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
};

// Two four-lane vectors for a block's eight outputs, multiplied and added apart
// as the reference does.
struct lanes_sse2 {
    static constexpr const abilities& can = kCan;
    // Blocks a tile shares its loads across: more sums than the registers hold,
    // which measured faster than three: the adds bound this kernel, not the
    // sums' moves.
    static constexpr size_t kTile = 7;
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
};

}  // namespace

const kernel kKernelSse2 = kernel_entry<dot_sse2, lanes_sse2>("sse2", kCpuSse2);

}  // namespace korvane_rs
