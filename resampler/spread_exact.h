// A spread block (spread.h) added in the scalar reference's order, for the kernels
// without a fused multiply-add, whose outputs must match the reference bit for bit.
// The reference adds an output's taps into eight lanes by tap index mod 8, each
// lane in ascending order, and folds them ((l0 + l4) + (l2 + l6)) + ((l1 + l5) +
// (l3 + l7)). Entry u of a block is tap u - o of an output whose window starts o
// frames after the block's first, so entries by u mod 8, each class ascending, are
// the reference's lanes turned by o; the zeros outside an output's window add
// nothing; and the fold pairs the same classes whatever the turn. So one order
// of entries serves all sixteen lanes: mono walks classes u mod 8 and u mod 8 + 4
// (a quarter, u mod 4) together, stereo one class at a time, all the sums four-lane
// registers hold. Beyond decimate_loop.h's steps Lanes has
//   oct load_on<P>(p, step)           eight floats at p, then p += step; P names
//                                     which registers where a kernel must (NEON)
//   frame splat_on(p, step)           *p in every lane of one vector, then p += step
//   oct madd_by(s, g, f)              s + g * f, f a frame, as the kernel rounds it
//   oct mul_by(g, f)                  g * f (only with can.whole_entries)
//   void store_on(v, p)               the lanes to p[0..7], then p += 8
//   void stereo_class(fl, fr, g, n, step, out)
//                                     (only with can.whole_entries) one class's n
//                                     stereo entries, as class_meet adds them:
//                                     entry j's frames fl[8 j] and fr[8 j] times
//                                     g[j step..j step + 15], the first setting the
//                                     sums; channel 0's sixteen sums to out[0..15],
//                                     channel 1's to out[16..31]
//   void fold_frames(k, y)            (only with can.gives_frames) a stereo block's
//                                     class sums k, [slot][channel][vector][8] with
//                                     the slots in the fold's order, folded as
//                                     stereo folds them and rounded as round4 into
//                                     the block's sixteen frames at y
#pragma once

#include <cstddef>
#include <cstdint>

#include <utility>

#include "resampler/converter.h"
#include "resampler/spread.h"

namespace korvane_rs {

template <class Lanes>
struct spread_exact {
    using oct = typename Lanes::oct;
    static constexpr size_t W = kSpreadLanes / 2;

    // Sixteen mono outputs of the block at g, its window at x, into sum.
    __attribute__((always_inline)) static void mono(const converter& c, const float* x,
                                                    const float* g, float* sum) noexcept {
        // Per quarter, classes q and q + 4 added, per vector: in memory, as the
        // registers a quarter's walk leaves would not hold them, written and read
        // through pointers moved on (ARMv7's vector moves take no offset).
        alignas(16) float m[4][2][W];
        float* to = &m[0][0][0];
        for (unsigned q = 0; q < 4; ++q) {
            sums a;
            if constexpr (kRuns) {
                const oct z = Lanes::zero();
                a = {{z, z}, {z, z}};
                a = walk<kFirst>(c, x, g, q, a);
            }
            a = walk<kBoth>(c, x, g, q, a);
            if constexpr (kRuns) a = walk<kSecond>(c, x, g, q, a);
            Lanes::store_on(Lanes::add(a.k0[0], a.k1[0]), to);
            Lanes::store_on(Lanes::add(a.k0[1], a.k1[1]), to);
        }
        for (unsigned v = 0; v < 2; ++v) {
            const float* from = &m[0][v][0];
            const oct m0 = Lanes::template load_on<2>(from, 2 * W);
            const oct m1 = Lanes::template load_on<2>(from, 2 * W);
            const oct m2 = Lanes::template load_on<2>(from, 2 * W);
            const oct m3 = Lanes::template load_on<2>(from, 2 * W);
            Lanes::store(Lanes::add(Lanes::add(m0, m2), Lanes::add(m1, m3)), sum + v * W);
        }
    }

    // The same for two channels, channel 1's window at x + xs, into sum[channel]:
    // one class at a time over all sixteen lanes, each vector of coefficients
    // serving both channels and each frame all sixteen lanes.
    __attribute__((always_inline)) static void stereo(const converter& c, const float* x,
                                                      size_t xs, const float* g,
                                                      float (&sum)[2][kSpreadLanes]) noexcept {
        // [class][channel][vector], the classes in the order the fold reads them
        // (kFoldSlot), each read and written through pointers moved on, as mono's.
        alignas(16) float k[8][2][2][W];
        classes(c, x, xs, g, k, std::make_integer_sequence<unsigned, 8>());
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned v = 0; v < 2; ++v) {
                const float* from = &k[0][ch][v][0];
                auto next = [&from]() noexcept {
                    return Lanes::template load_on<2>(from, 4 * W);
                };
                const oct a0 = next(), a4 = next();
                const oct lo0 = Lanes::add(a0, a4);
                const oct a2 = next(), a6 = next();
                const oct lo = Lanes::add(lo0, Lanes::add(a2, a6));
                const oct a1 = next(), a5 = next();
                const oct hi0 = Lanes::add(a1, a5);
                const oct a3 = next(), a7 = next();
                const oct hi = Lanes::add(hi0, Lanes::add(a3, a7));
                Lanes::store(Lanes::add(lo, hi), sum[ch] + v * W);
            }
    }

    // The same rounded into the block's sixteen frames at y by the lanes' own fold
    // (can.gives_frames).
    __attribute__((always_inline)) static void stereo_frames(const converter& c,
                                                             const float* x, size_t xs,
                                                             const float* g,
                                                             int16_t* y) noexcept {
        alignas(16) float k[8][2][2][W];
        classes(c, x, xs, g, k, std::make_integer_sequence<unsigned, 8>());
        Lanes::fold_frames(&k[0][0][0][0], y);
    }

  private:
    // Which of an entry's two vectors a run holds: the first, both, or the second.
    enum : unsigned { kFirst = 1, kSecond = 2, kBoth = 3 };
    // Whether a block has a head and a tail: not on blocks of whole entries
    // (spread_shape_for), where each quarter is one walk.
    static constexpr bool kRuns = !Lanes::can.whole_entries;

    // Floats per entry of run R.
    template <unsigned R>
    static constexpr size_t entry() noexcept {
        return R == kBoth ? 2 * W : W;
    }
    // Whether a walk's rounds are counted down: on ARMv7 (can.moving_loads), where
    // the pointers carry the position and a compare against the run's end costs
    // an instruction more a round; elsewhere counting the entries measured faster.
    static constexpr bool kCountDown = Lanes::can.moving_loads;
    // Run R's first entry u of residue k mod M, the run's end, and u's floats.
    struct start {
        size_t u, to;
        const float* at;
    };
    template <unsigned R, size_t M>
    __attribute__((always_inline)) static start first_of(const converter& c, const float* g,
                                                         size_t k) noexcept {
        const size_t head = kRuns ? c.lane_head : 0, body = head + c.lane_both;
        const size_t from = R == kFirst ? 0 : R == kBoth ? head : body;
        const size_t to = R == kFirst ? head : R == kBoth ? body : body + c.lane_tail;
        const float* at =
            g + (R == kFirst ? 0 : W * head) + (R == kSecond ? 2 * W * c.lane_both : 0);
        const size_t u = from + (k + M - from % M) % M;
        return {u, to, at + (u - from) * entry<R>()};
    }

    // Where class K's sums go: the fold's order, 0 4 2 6 1 5 3 7.
    static constexpr unsigned kFoldSlot[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // Class K of every entry in its runs, into k[kFoldSlot[K]].
    template <unsigned... K>
    __attribute__((always_inline)) static void classes(
        const converter& c, const float* x, size_t xs, const float* g,
        float (&k)[8][2][2][W], std::integer_sequence<unsigned, K...>) noexcept {
        (one_class<K>(c, x, xs, g, &k[kFoldSlot[K]][0][0][0]), ...);
    }
    template <unsigned K>
    __attribute__((always_inline)) static void one_class(const converter& c, const float* x,
                                                         size_t xs, const float* g,
                                                         float* out) noexcept {
        if constexpr (!kRuns) {
            // Whole entries, one run with at least one entry a class: the lanes'
            // own walk, whose first entry sets the sums, as mono's does.
            const start r = first_of<kBoth, 8>(c, g, K);
            const float* fl = x + r.u;
            Lanes::stereo_class(fl, fl + xs, r.at, (r.to - r.u + 7) / 8, 8 * entry<kBoth>(),
                                out);
        } else {
            class_sums s;
            {  // the zeros live for the head's walk alone
                const oct z = Lanes::zero();
                s = {z, z, z, z};
                s = class_walk<kFirst, K>(c, x, xs, g, s);
            }
            s = class_walk<kBoth, K>(c, x, xs, g, s);
            s = class_walk<kSecond, K>(c, x, xs, g, s);
            Lanes::store_on(s.l0, out);
            Lanes::store_on(s.l1, out);
            Lanes::store_on(s.r0, out);
            Lanes::store_on(s.r1, out);
        }
    }
    // One class's sums: each channel's two vectors, named apart.
    struct class_sums {
        oct l0, l1, r0, r1;
    };
    // Class K's entries of run R, in ascending order.
    template <unsigned R, unsigned K>
    __attribute__((always_inline)) static class_sums class_walk(const converter& c,
                                                                const float* x, size_t xs,
                                                                const float* g,
                                                                class_sums s) noexcept {
        const start r = first_of<R, 8>(c, g, K);
        const float *at = r.at, *fl = x + r.u, *fr = fl + xs;
        const size_t m = r.u < r.to ? (r.to - r.u + 7) / 8 : 0;  // the class's entries
        size_t u = r.u;
        for (size_t k = m / 2; kCountDown ? k > 0 : u + 8 < r.to; u += 16, --k) {
            class_meet<R>(fl, fr, at, s);
            class_meet<R>(fl, fr, at, s);
        }
        if (kCountDown ? m % 2 != 0 : u < r.to) class_meet<R>(fl, fr, at, s);
        return s;
    }
    template <unsigned R>
    __attribute__((always_inline)) static void class_meet(const float*& fl, const float*& fr,
                                                          const float*& g,
                                                          class_sums& s) noexcept {
        constexpr size_t E = entry<R>();
        const auto xl = Lanes::splat_on(fl, 8), xr = Lanes::splat_on(fr, 8);
        if constexpr (R == kBoth) {
            const oct g0 = Lanes::template load_on<2>(g, W);
            const oct g1 = Lanes::template load_on<2>(g, 8 * E - W);
            s.l0 = Lanes::madd_by(s.l0, g0, xl);
            s.r0 = Lanes::madd_by(s.r0, g0, xr);
            s.l1 = Lanes::madd_by(s.l1, g1, xl);
            s.r1 = Lanes::madd_by(s.r1, g1, xr);
        } else {
            const oct h = Lanes::keep(Lanes::template load_on<2>(g, 8 * E));
            if constexpr (R == kFirst) {
                s.l0 = Lanes::madd_by(s.l0, h, xl);
                s.r0 = Lanes::madd_by(s.r0, h, xr);
            } else {
                s.l1 = Lanes::madd_by(s.l1, h, xl);
                s.r1 = Lanes::madd_by(s.r1, h, xr);
            }
        }
    }

    // A quarter's sums, classes q (k0) and q + 4 (k1), each of two vectors (mono)
    // or channels (stereo). Named apart and passed by value, so they stay in
    // registers: held in an array they stay in memory on ARMv7.
    struct sums {
        oct k0[2], k1[2];
    };
    template <unsigned K>
    __attribute__((always_inline)) static oct (&of(sums& a) noexcept)[2] {
        if constexpr (K == 0)
            return a.k0;
        else
            return a.k1;
    }
    // Quarter q's entries of run R (the head, kFirst; the body, kBoth; the tail,
    // kSecond) in ascending order, alternating between its two classes. Frames
    // and coefficients are read by
    // moving pointers on (the lanes' splat_on and load_on), never at an offset:
    // ARMv7's vector loads take none, so each offset would cost an add.
    template <unsigned R>
    __attribute__((always_inline)) static sums walk(const converter& c, const float* x,
                                                    const float* g, unsigned q,
                                                    sums s) noexcept {
        const start r = first_of<R, 4>(c, g, q);
        const float* at = r.at;
        const float* f = x + r.u;
        size_t m = r.u < r.to ? (r.to - r.u + 3) / 4 : 0;  // the quarter's entries
        size_t u = r.u;
        if constexpr (!kRuns) {
            // Whole entries, one run from entry q, at least two a quarter (rows
            // are at least eight taps): the first of each class sets its sums,
            // where adding it to zeros would differ only in the sign of a zero,
            // which no rounding to int16 sees.
            meet<R, 0, true>(f, at, s);
            meet<R, 1, true>(f, at, s);
            m -= 2;
            u += 8;
        } else if ((kCountDown ? m > 0 : u < r.to) && (u / 4) % 2 == 1) {
            meet<R, 1>(f, at, s);
            --m;
            u += 4;
        }
        // Four entries a round (eight counting down), as few rounds' bookkeeping
        // as the registers allow.
        if constexpr (kCountDown) {
            for (size_t k = m / 8; k > 0; --k) {
                four<R>(f, at, s);
                four<R>(f, at, s);
            }
            m %= 8;
            if (m >= 4) {
                four<R>(f, at, s);
                m -= 4;
            }
        } else {
            for (; u + 12 < r.to; u += 16) four<R>(f, at, s);
        }
        if (kCountDown ? m > 0 : u < r.to) meet<R, 0>(f, at, s);
        if (kCountDown ? m > 1 : u + 4 < r.to) meet<R, 1>(f, at, s);
        if (kCountDown ? m > 2 : u + 8 < r.to) meet<R, 0>(f, at, s);
        return s;
    }

    // Four entries, classes alternating from the first.
    template <unsigned R>
    __attribute__((always_inline)) static void four(const float*& f, const float*& g,
                                                    sums& s) noexcept {
        meet<R, 0>(f, g, s);
        meet<R, 1>(f, g, s);
        meet<R, 0>(f, g, s);
        meet<R, 1>(f, g, s);
    }

    // One entry into class K, f and g moved on to the quarter's next: mono, every
    // vector the run holds.
    template <unsigned R, unsigned K, bool Set = false>
    __attribute__((always_inline)) static void meet(const float*& f, const float*& g,
                                                    sums& s) noexcept {
        constexpr size_t E = entry<R>();
        oct(&a)[2] = of<K>(s);
        const auto x = Lanes::splat_on(f, 4);
        if constexpr (Set) {
            a[0] = Lanes::mul_by(Lanes::template load_on<0>(g, W), x);
            a[1] = Lanes::mul_by(Lanes::template load_on<1>(g, 4 * E - W), x);
        } else if constexpr (R == kBoth) {
            a[0] = Lanes::madd_by(a[0], Lanes::template load_on<0>(g, W), x);
            a[1] = Lanes::madd_by(a[1], Lanes::template load_on<1>(g, 4 * E - W), x);
        } else {
            constexpr unsigned v = R == kFirst ? 0 : 1;
            a[v] = Lanes::madd_by(a[v], Lanes::load_on(g, 4 * E), x);
        }
    }
};

}  // namespace korvane_rs
