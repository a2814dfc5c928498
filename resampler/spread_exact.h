// A spread block (spread.h) added in the scalar reference's order, for the kernels
// without a fused multiply-add, whose outputs must match the reference bit for bit.
// The reference adds an output's taps into eight lanes by tap index mod 8, each
// lane in ascending order, and folds them ((l0 + l4) + (l2 + l6)) + ((l1 + l5) +
// (l3 + l7)). Entry u of a block is tap u - o of an output whose window starts o
// frames after the block's first, so entries by u mod 8, each class ascending, are
// the reference's lanes turned by o; the zeros outside an output's window add
// nothing; and the fold pairs the same classes whatever the turn. So one order
// of entries serves all sixteen lanes, classes u mod 8 and u mod 8 + 4 (a
// quarter: u mod 4) at a time, which are all the sums the registers hold.
// Needs of Lanes only decimate_loop.h's steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <type_traits>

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
        oct m[4][2];  // per quarter, classes q and q + 4 added, per vector
        for (unsigned q = 0; q < 4; ++q) {
            const oct z = Lanes::zero();
            sums a = {z, z, z, z};
            if constexpr (kRuns) a = walk<kFirst, kAll>(c, x, g, q, a);
            a = walk<kBoth, kAll>(c, x, g, q, a);
            if constexpr (kRuns) a = walk<kSecond, kAll>(c, x, g, q, a);
            m[q][0] = Lanes::add(a.k0[0], a.k1[0]);
            m[q][1] = Lanes::add(a.k0[1], a.k1[1]);
        }
        for (unsigned v = 0; v < 2; ++v)
            Lanes::store(Lanes::add(Lanes::add(m[0][v], m[2][v]), Lanes::add(m[1][v], m[3][v])),
                         sum + v * W);
    }

    // The same for two channels, channel 1's window at x + xs, into sum[channel]:
    // half a block at a time, each vector of coefficients serving both channels.
    __attribute__((always_inline)) static void stereo(const converter& c, const float* x,
                                                      size_t xs, const float* g,
                                                      float (&sum)[2][kSpreadLanes]) noexcept {
        half<0>(c, x, xs, g, sum);
        half<1>(c, x, xs, g, sum);
    }

  private:
    // Which of an entry's two vectors a run holds: the first, both, or the second.
    enum : unsigned { kFirst = 1, kSecond = 2, kBoth = 3 };
    static constexpr unsigned kAll = 2;  // mono's walks make both vectors
    // Whether a block has a head and a tail: not on blocks of whole entries
    // (spread_shape_for), where each quarter is one walk.
    static constexpr bool kRuns = !Lanes::can.whole_entries;

    // Vector V of both channels' sixteen outputs.
    template <unsigned V>
    __attribute__((always_inline)) static void half(const converter& c, const float* x,
                                                    size_t xs, const float* g,
                                                    float (&sum)[2][kSpreadLanes]) noexcept {
        oct m[4][2];  // per quarter, classes q and q + 4 added, per channel
        for (unsigned q = 0; q < 4; ++q) {
            const oct z = Lanes::zero();
            stereo_sums s = {{z, z, z, z}, xs, nullptr};
            if constexpr (kRuns && V == 0) s = walk<kFirst, V>(c, x, g, q, s);
            s = walk<kBoth, V>(c, x, g, q, s);
            if constexpr (kRuns && V == 1) s = walk<kSecond, V>(c, x, g, q, s);
            m[q][0] = Lanes::add(s.a.k0[0], s.a.k1[0]);
            m[q][1] = Lanes::add(s.a.k0[1], s.a.k1[1]);
        }
        for (unsigned ch = 0; ch < 2; ++ch)
            Lanes::store(
                Lanes::add(Lanes::add(m[0][ch], m[2][ch]), Lanes::add(m[1][ch], m[3][ch])),
                sum[ch] + V * W);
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
    struct stereo_sums {
        sums a;
        size_t xs;
        const float* right;  // channel 1's next frame, moved on as f is
    };

    // Quarter q's entries of run R (the head, kFirst; the body, kBoth; the tail,
    // kSecond) in ascending order, alternating between its two classes, into
    // vector V of the sums (kAll: both). Frames and coefficients are read by
    // moving pointers on (the lanes' splat_on and load_on), never at an offset:
    // ARMv7's vector loads take none, so each offset would cost an add.
    template <unsigned R, unsigned V, class Sums>
    __attribute__((always_inline)) static Sums walk(const converter& c, const float* x,
                                                    const float* g, unsigned q,
                                                    Sums s) noexcept {
        const size_t head = c.lane_head, body = head + c.lane_both;
        const size_t from = R == kFirst ? 0 : R == kBoth ? head : body;
        const size_t to = R == kFirst ? head : R == kBoth ? body : body + c.lane_tail;
        // Floats per entry of the run, and where the run starts.
        constexpr size_t E = R == kBoth ? 2 * W : W;
        const float* at = g + (R == kFirst ? 0 : W * head + (R == kBoth ? 0 : 2 * W * c.lane_both));
        size_t u = from + (q + 4 - from % 4) % 4;  // the quarter's first entry in the run
        at += (u - from) * E + (V == 1 && R == kBoth ? W : 0);
        const float* f = x + u;
        if constexpr (std::is_same<Sums, stereo_sums>::value) s.right = f + s.xs;
        if (u < to && (u / 4) % 2 == 1) {
            meet<R, V, 1>(f, at, s);
            u += 4;
        }
        for (; u + 4 < to; u += 8) {
            meet<R, V, 0>(f, at, s);
            meet<R, V, 1>(f, at, s);
        }
        if (u < to) meet<R, V, 0>(f, at, s);
        return s;
    }

    // One entry into class K, f and g moved on to the quarter's next: mono, every
    // vector the run holds.
    template <unsigned R, unsigned V, unsigned K>
    __attribute__((always_inline)) static void meet(const float*& f, const float*& g,
                                                    sums& s) noexcept {
        constexpr size_t E = R == kBoth ? 2 * W : W;
        oct(&a)[2] = of<K>(s);
        const auto x = Lanes::splat_on(f, 4);
        if constexpr (R == kBoth) {
            a[0] = Lanes::madd_by(a[0], Lanes::template load_on<0>(g, W), x);
            a[1] = Lanes::madd_by(a[1], Lanes::template load_on<1>(g, 4 * E - W), x);
        } else {
            constexpr unsigned v = R == kFirst ? 0 : 1;
            a[v] = Lanes::madd_by(a[v], Lanes::load_on(g, 4 * E), x);
        }
    }
    // Stereo: vector V of the entry against both channels' frames.
    template <unsigned R, unsigned V, unsigned K>
    __attribute__((always_inline)) static void meet(const float*& f, const float*& g,
                                                    stereo_sums& s) noexcept {
        constexpr size_t E = R == kBoth ? 2 * W : W;
        oct(&a)[2] = of<K>(s.a);
        const oct h = Lanes::keep(Lanes::load_on(g, 4 * E));
        a[1] = Lanes::madd_by(a[1], h, Lanes::splat_on(s.right, 4));
        a[0] = Lanes::madd_by(a[0], h, Lanes::splat_on(f, 4));
    }
};

}  // namespace korvane_rs
