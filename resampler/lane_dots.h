// The dot products of the vector kernels, written once: each kernel file includes
// this and compiles it with its own flags. The kernel supplies a Sum, one output's
// running sum in two vectors `lo` and `hi`, and its steps:
//   Sum::kWidth                      floats per vector; a step is two vectors of
//                                    taps, the first into lo and the second into hi
//   Sum::row Sum::loadu(p)           a vector of window frames or coefficients,
//                                    unaligned (rows are read from an offset)
//   Sum::row Sum::load(p)            the same from a multiple of the vector's size
//                                    (a blended run; only where can.blend_steps
//                                    without can.moving_loads)
//   Sum::row Sum::keep(row)          the row held in registers: left alone, the
//                                    compiler folds a load into each of its uses
//   Sum::row Sum::madd(sum, x, h)    sum + x * h, as the kernel rounds it
//   Sum::row Sum::blend(a, b, f)     a + f * (b - a), as the scalar reference
//                                    rounds it (a blended row's coefficients)
//   Sum::row Sum::splat(f)           f in every lane
//   Sum::row Sum::load_on(p)         loadu(p), then p moved on by a vector, and
//   Sum::row Sum::mul(x, h)          x * h (only where can.moving_loads)
//   Sum::row Sum::blend_on<Q>(p, f)  a blended vector of row Q of a pass (0 or 1)
//                                    from the run of coefficients at p and the
//                                    steps after it (blended_row), then p moved on
//                                    past both (only where can.blend_steps; through
//                                    moved pointers where can.moving_loads), and
//   Sum::settle(r)                   r made before the next step's rows are
//                                    blended (a fence for the scheduler)
//   Sum::row Sum::shift<S>(a, b)     the vector S floats on from a, b the one after a
//                                    (only a kernel whose abilities say
//                                    shifted_windows has it)
//   static void fold4(s0, s1, s2, s3, y)
//                                    y[k] = s_k folded to one float
//   static void fold4_lo(s0, s1, s2, s3, y)
//                                    the same for sums kept in lo alone (dot_octet;
//                                    only a kernel whose abilities say octets has it)
// SSE2 and NEON step by eight taps, their two four-lane vectors standing for the
// scalar reference's eight lanes, and fold in its order.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "resampler/converter.h"
#include "resampler/kernel.h"
#include "resampler/quality.h"

namespace korvane_rs {

template <class Sum>
struct lane_dots {
    static constexpr const abilities& can = Sum::can;
    // Whether n may end half way through a step of two vectors, its last vector
    // into lo (a padded row's zeros past its last tap skipped): steps of
    // kTapAlign taps read by index (the moving loads count whole steps).
    static constexpr bool kHalfSteps = 2 * Sum::kWidth == kTapAlign && !can.moving_loads;
    static_assert(!can.blend_steps || Sum::kWidth == kStepRun,
                  "a blended vector is one run of a row laid out with its steps");
    // y = {x0 . h0, x1 . h1, x0 . h0, x1 . h1}; a row is a table row or a blended one.
    template <class Row>
    __attribute__((always_inline)) static void dot_pair(const float* x0, const Row& h0,
                                                        const float* x1, const Row& h1,
                                                        size_t n, float* y) noexcept {
        Sum a, b;
        if (x0 == x1)
            sums<2>({x0}, {h0, h1}, n, a, b);
        else
            sums<2>({x0, x1}, {h0, h1}, n, a, b);
        Sum::fold4(a, b, a, b, y);
    }
    // y = {x0 . h, x1 . h, x0 . h, x1 . h}
    __attribute__((always_inline)) static void dot2(const float* x0, const float* x1,
                                                    const float* h, size_t n, float* y) noexcept {
        Sum a, b;
        sums<1>({x0, x1}, {h}, n, a, b);
        Sum::fold4(a, b, a, b, y);
    }
    // y[k] = (x + k * xs) . h: four mono windows on one row.
    __attribute__((always_inline)) static void dot4(const float* x, size_t xs, const float* h,
                                                    size_t n, float* y) noexcept {
        Sum a, b, c, d;
        sums<1>({x, x + xs, x + 2 * xs, x + 3 * xs}, {h}, n, a, b, c, d);
        Sum::fold4(a, b, c, d, y);
    }
    // y = {x0 . h0, (x0 + xs) . h0, x1 . h1, (x1 + xs) . h1}. With One, each sum
    // is one chain of vectors (lo alone), as in dot_octet.
    template <bool One = false, class Row>
    __attribute__((always_inline)) static void dot_quad(const float* x0, const float* x1,
                                                        const Row& h0, const Row& h1,
                                                        size_t n, size_t xs, float* y) noexcept {
        Sum a, b, c, d;
        if (x0 == x1)
            sums<2, One>({x0, x0 + xs}, {h0, h1}, n, a, b, c, d);
        else
            sums<2, One>({x0, x0 + xs, x1, x1 + xs}, {h0, h1}, n, a, b, c, d);
        fold<One>(a, b, c, d, y);
    }
    // Four stereo outputs on one window x (channel 1 at x + xs), rows h[k]:
    // y = {x . h0, (x + xs) . h0, x . h1, (x + xs) . h1, ... h3}. Eight sums are
    // all the registers hold, so each is one chain (lo alone): dot_quad<true>
    // adds alike, so an output comes out the same made in four, two or alone.
    __attribute__((always_inline)) static void dot_octet(const float* x, size_t xs,
                                                         const float* const (&h)[4],
                                                         size_t n, float* y) noexcept {
        Sum s0, s1, s2, s3, s4, s5, s6, s7;
        sums<4, true>({x, x + xs}, {h[0], h[1], h[2], h[3]}, n, s0, s1, s2, s3, s4, s5, s6, s7);
        fold<true>(s0, s1, s2, s3, y);
        fold<true>(s4, s5, s6, s7, y + 4);
    }

    // The second output's windows start S frames after the first's: for C = 2
    //   y = {x . h0, (x + xs) . h0, (x + S) . h1, (x + S + xs) . h1},
    // for C = 1 y = {x . h0, (x + S) . h1, x . h0, (x + S) . h1}. Each shifted
    // vector is made from two of the first's (Sum::shift) in place of a load, as
    // the load would have read it, so the sums are dot_pair's and dot_quad's
    // exactly; the last one is loaded, which reads nothing past the window.
    template <unsigned S, unsigned C, class Row>
    __attribute__((always_inline)) static void dot_shifted(const float* x, size_t xs,
                                                           const Row& h0, const Row& h1,
                                                           size_t n, float* y) noexcept {
        constexpr size_t W = Sum::kWidth;
        // a, b: channels 0 and 1 on h0; c, d: on h1. Separate variables, as in sums.
        Sum a, b, c, d;
        typename Sum::row u = Sum::loadu(x), v = C == 2 ? Sum::loadu(x + xs) : u;
        size_t j = 0;
        for (; j + 2 * W < n; j += 2 * W) {
            shifted<S, 0, false, C>(x, xs, h0, h1, j, n, u, v, a, b, c, d);
            shifted<S, 1, false, C>(x, xs, h0, h1, j + W, n, u, v, a, b, c, d);
        }
        if (j + W < n) {
            shifted<S, 0, false, C>(x, xs, h0, h1, j, n, u, v, a, b, c, d);
            shifted<S, 1, true, C>(x, xs, h0, h1, j + W, n, u, v, a, b, c, d);
        } else {
            shifted<S, 0, true, C>(x, xs, h0, h1, j, n, u, v, a, b, c, d);
        }
        if constexpr (C == 2)
            Sum::fold4(a, b, c, d, y);
        else
            Sum::fold4(a, c, a, c, y);
    }

    // The blended table laid out as it is read where can.blend_steps, from its rows
    // packed `taps` apart after the room the layout takes: each run of kStepRun
    // coefficients followed by the steps to the next row's, b - a rounded as the
    // kernel's blend rounds it where that is as C++ rounds it (a kernel whose vector
    // subtraction differs lays its own). Row by row from the first, each written
    // below the packed rows still to be read; the last row is only the next of the
    // one before, so it is not laid out.
    static void lay_steps(float* coefs, size_t rows, size_t taps) noexcept {
        const float* a = coefs + rows * taps;
        for (size_t n = (rows - 1) * taps / kStepRun; n > 0; --n, a += kStepRun) {
            float run[2 * kStepRun];
            for (size_t k = 0; k < kStepRun; ++k) {
                run[k] = a[k];
                run[kStepRun + k] = a[taps + k] - a[k];
            }
            for (float v : run) *coefs++ = v;
        }
    }

  private:
    template <bool One>
    __attribute__((always_inline)) static void fold(const Sum& a, const Sum& b, const Sum& c,
                                                    const Sum& d, float* y) noexcept {
        if constexpr (One)
            Sum::fold4_lo(a, b, c, d, y);
        else
            Sum::fold4(a, b, c, d, y);
    }

    // One vector of taps at j into part P of dot_shifted's sums; u and v hold
    // channel 0's and 1's vectors at j and are moved on to the next.
    template <unsigned S, unsigned P, bool Last, unsigned C, class Row>
    __attribute__((always_inline)) static void shifted(const float* x, size_t xs, const Row& h0,
                                                       const Row& h1, size_t j, size_t n,
                                                       typename Sum::row& u,
                                                       typename Sum::row& v, Sum& a, Sum& b,
                                                       Sum& c, Sum& d) noexcept {
        const typename Sum::row g0 = held<(C > 1)>(coefs(h0, j, n));
        const typename Sum::row g1 = held<(C > 1)>(coefs(h1, j, n));
        channel<S, P, Last>(x, j, g0, g1, u, a, c);
        if constexpr (C == 2) channel<S, P, Last>(x + xs, j, g0, g1, v, b, d);
    }
    template <unsigned S, unsigned P, bool Last>
    __attribute__((always_inline)) static void channel(const float* x, size_t j,
                                                       typename Sum::row g0,
                                                       typename Sum::row g1,
                                                       typename Sum::row& cur, Sum& first,
                                                       Sum& second) noexcept {
        typename Sum::row next = cur, later;
        if constexpr (Last) {
            later = Sum::loadu(x + S + j);
        } else {
            next = Sum::loadu(x + j + Sum::kWidth);
            later = Sum::template shift<S>(cur, next);
        }
        part<P>(first) = Sum::madd(part<P>(first), cur, g0);
        part<P>(second) = Sum::madd(part<P>(second), later, g1);
        cur = next;
    }

    // Sum k takes window k % D against row k * R / W, so each of the D distinct
    // windows (fewer than the sums where two outputs share one, or the blended
    // table's two rows meet one) and each row is loaded once per step. The sums
    // are separate variables and the steps unrolled by packs: held in an array,
    // they stay in memory on ARMv7.
    template <unsigned R, bool One = false, size_t D, class Row, class... S>
    __attribute__((always_inline)) static void sums(const float* const (&x)[D],
                                                    const Row (&h)[R], size_t n,
                                                    S&... s) noexcept {
        step<One>(x, h, n, std::make_integer_sequence<unsigned, sizeof...(S)>(),
             std::make_integer_sequence<unsigned, D>(), std::make_integer_sequence<unsigned, R>(),
             s...);
    }
    template <bool One, size_t D, unsigned R, class Row, unsigned... K, unsigned... J,
              unsigned... Q, class... S>
    __attribute__((always_inline)) static void step(const float* const (&x)[D],
                                                    const Row (&h)[R], size_t n,
                                                    std::integer_sequence<unsigned, K...> k,
                                                    std::integer_sequence<unsigned, J...> j,
                                                    std::integer_sequence<unsigned, Q...> q,
                                                    S&... s) noexcept {
        constexpr size_t kStep = 2 * Sum::kWidth;
        if constexpr (Sum::can.moving_loads) {
            // Every window and row read through a pointer moved on by each load.
            const float* xm[D] = {x[J]...};
            cursor_of<Row> hm[R] = {cursor(h[Q])...};
            // The first step sets the sums (rows are at least a step long): adding
            // it to zeros would differ only in the sign of a zero, which no
            // rounding to int16 sees. Then counted down, the pointers carrying
            // the position.
            moving_run<0, One, true>(xm, hm, k, j, q, s...);
            moving_run<1, One, true>(xm, hm, k, j, q, s...);
            for (size_t m = n / kStep - 1; m > 0; --m) {
                moving_run<0, One>(xm, hm, k, j, q, s...);
                moving_run<1, One>(xm, hm, k, j, q, s...);
            }
            if (kStep > kTapAlign && n % kStep != 0) moving_run<0, One>(xm, hm, k, j, q, s...);
        } else {
            size_t i = 0;
            for (; i + kStep <= n; i += kStep)
                parts<One>(x, h, i, n, k, j, q, std::make_integer_sequence<unsigned, 2>(), s...);
            // A row ending inside a step (rows are whole runs of kTapAlign, or half
            // of one where kHalfSteps): its last vector goes into lo.
            if (kStep > kTapAlign)
                for (; i < n; i += Sum::kWidth) run<0, One>(x, h, i, n, k, j, q, s...);
            else if (kHalfSteps && i < n)
                run<0, One>(x, h, i, n, k, j, q, s...);
        }
    }
    template <bool One, size_t D, unsigned R, class Row, unsigned... K, unsigned... J,
              unsigned... Q, unsigned... P, class... S>
    __attribute__((always_inline)) static void parts(const float* const (&x)[D],
                                                     const Row (&h)[R], size_t i, size_t n,
                                                     std::integer_sequence<unsigned, K...> k,
                                                     std::integer_sequence<unsigned, J...> j,
                                                     std::integer_sequence<unsigned, Q...> q,
                                                     std::integer_sequence<unsigned, P...>,
                                                     S&... s) noexcept {
        (run<P, One>(x, h, i + P * Sum::kWidth, n, k, j, q, s...), ...);
    }
    template <unsigned P, bool One, size_t D, unsigned R, class Row, unsigned... K,
              unsigned... J, unsigned... Q, class... S>
    __attribute__((always_inline)) static void run(const float* const (&x)[D],
                                                   const Row (&h)[R], size_t i, size_t n,
                                                   std::integer_sequence<unsigned, K...>,
                                                   std::integer_sequence<unsigned, J...>,
                                                   std::integer_sequence<unsigned, Q...>,
                                                   S&... s) noexcept {
        constexpr unsigned W = sizeof...(S);
        const typename Sum::row g[R] = {held<(R < W)>(coefs(h[Q], i, n))...};
        const typename Sum::row v[D] = {held<(D < W)>(Sum::loadu(x[J] + i))...};
        ((part<P, One>(s) = Sum::madd(part<P, One>(s), v[K % D], g[K * R / W])), ...);
    }
    template <unsigned P, bool One = false>
    __attribute__((always_inline)) static auto& part(Sum& s) noexcept {
        if constexpr (P == 0 || One)
            return s.lo;
        else
            return s.hi;
    }
    // run with every load through a pointer it moves on (can.moving_loads).
    template <unsigned P, bool One, bool Set = false, size_t D, unsigned R, class Cursor,
              unsigned... K, unsigned... J, unsigned... Q, class... S>
    __attribute__((always_inline)) static void moving_run(const float* (&x)[D],
                                                          Cursor (&h)[R],
                                                          std::integer_sequence<unsigned, K...>,
                                                          std::integer_sequence<unsigned, J...>,
                                                          std::integer_sequence<unsigned, Q...>,
                                                          S&... s) noexcept {
        constexpr unsigned W = sizeof...(S);
        const typename Sum::row g[R] = {held<(R < W)>(coefs_on<Q>(h[Q]))...};
        const typename Sum::row v[D] = {held<(D < W)>(Sum::load_on(x[J]))...};
        if constexpr (Set)
            ((part<P, One>(s) = Sum::mul(v[K % D], g[K * R / W])), ...);
        else
            ((part<P, One>(s) = Sum::madd(part<P, One>(s), v[K % D], g[K * R / W])), ...);
        if constexpr (can.blend_steps && std::is_same<Cursor, blend_cursor>::value)
            (Sum::settle(part<P, One>(s)), ...);
    }
    // A row's moving pointers: a table row's one, or a blended row's two and its
    // fraction.
    struct blend_cursor {
        const float* a;
        const float* b;
        typename Sum::row f;
    };
    template <class Row>
    using cursor_of = std::conditional_t<std::is_same<Row, blended_row>::value, blend_cursor,
                                         const float*>;
    static const float* cursor(const float* h) noexcept { return h; }
    static blend_cursor cursor(const blended_row& h) noexcept {
        return {h.a, h.a + h.next, Sum::splat(h.f)};
    }
    template <unsigned Q>
    static typename Sum::row coefs_on(const float*& h) noexcept {
        return Sum::load_on(h);
    }
    template <unsigned Q>
    static typename Sum::row coefs_on(blend_cursor& h) noexcept {
        if constexpr (can.blend_steps)
            return Sum::template blend_on<Q>(h.a, h.f);
        else
            return Sum::blend(Sum::keep(Sum::load_on(h.a)), Sum::load_on(h.b), h.f);
    }
    // Rows are read from an output's own offset into a padded row: unaligned.
    __attribute__((always_inline)) static typename Sum::row coefs(const float* h, size_t i,
                                                                  size_t) noexcept {
        return Sum::loadu(h + i);
    }
    __attribute__((always_inline)) static typename Sum::row coefs(const blended_row& h, size_t i,
                                                                  size_t) noexcept {
        if constexpr (can.blend_steps) {
            // The run at 2 i and its steps after it: a + f * (b - a) as blend
            // rounds it, the subtraction made when the table was laid out. Runs
            // lie on whole vectors (the table on a cache line, rows whole runs
            // apart), so the run's load may fold into the add.
            const float* run = h.a + 2 * i;
            return Sum::madd(Sum::load(run), Sum::loadu(run + kStepRun), Sum::splat(h.f));
        } else {
            // Row a takes part twice in the blend: loaded once.
            return Sum::blend(Sum::keep(Sum::loadu(h.a + i)), Sum::loadu(h.a + h.next + i),
                              Sum::splat(h.f));
        }
    }
    // Only a row with several uses is held: a folded load is one instruction.
    template <bool Shared>
    __attribute__((always_inline)) static typename Sum::row held(typename Sum::row r) noexcept {
        return Shared ? Sum::keep(r) : r;
    }
};

}  // namespace korvane_rs
