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
            oct a[2][2];  // [class][vector]
            for (auto& k : a) k[0] = k[1] = Lanes::zero();
            walk<kFirst, kAll>(c, x, g, q, a);
            walk<kBoth, kAll>(c, x, g, q, a);
            walk<kSecond, kAll>(c, x, g, q, a);
            m[q][0] = Lanes::add(a[0][0], a[1][0]);
            m[q][1] = Lanes::add(a[0][1], a[1][1]);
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

    // With can.lane_walks, on blocks of whole entries (spread_shape_for): the
    // sixteen outputs of channel x from the block of slot `first`, four lanes at a
    // time, each four over the entries its windows meet alone, counted from the
    // first of them (a turn of the classes the fold does not see).
    __attribute__((always_inline)) static void walks(const converter& c, uint32_t first,
                                                     const float* x, const float* g,
                                                     float* sum) noexcept {
        const uint32_t* starts = c.lane_starts;
        // A short last block's lanes past the period have no coefficients: their
        // walks stop at the period's last slot's window.
        const uint32_t last = c.lane_period - 1;
        for (unsigned k = 0; k < kSpreadLanes; k += 4) {
            const uint32_t lo = std::min(first + k, last), hi = std::min(first + k + 3, last);
            const size_t from = starts[lo] - starts[first];
            walk4(x + from, g + from * kSpreadLanes + k, starts[hi] - starts[lo] + c.taps,
                  sum + k);
        }
    }

  private:
    // Four lanes of whole entries from g on (kSpreadLanes floats apart) against
    // frames x, n of them: eight classes in registers, eight entries per round
    // against two loads of four frames, each frame taken by lane.
    __attribute__((always_inline)) static void walk4(const float* x, const float* g,
                                                     size_t n, float* sum) noexcept {
        using four = typename Lanes::four;
        four a0 = Lanes::zero4(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        size_t u = 0;
        for (; u + 8 <= n; u += 8) {
            const four f0 = Lanes::load4(x + u), f1 = Lanes::load4(x + u + 4);
            a0 = Lanes::template madd_lane<0>(a0, next(g), f0);
            a1 = Lanes::template madd_lane<1>(a1, next(g), f0);
            a2 = Lanes::template madd_lane<2>(a2, next(g), f0);
            a3 = Lanes::template madd_lane<3>(a3, next(g), f0);
            a4 = Lanes::template madd_lane<0>(a4, next(g), f1);
            a5 = Lanes::template madd_lane<1>(a5, next(g), f1);
            a6 = Lanes::template madd_lane<2>(a6, next(g), f1);
            a7 = Lanes::template madd_lane<3>(a7, next(g), f1);
        }
        // The last few, each frame alone.
        const size_t r = n - u;
        x += u;
        if (r > 0) a0 = Lanes::madd4(a0, next(g), x[0]);
        if (r > 1) a1 = Lanes::madd4(a1, next(g), x[1]);
        if (r > 2) a2 = Lanes::madd4(a2, next(g), x[2]);
        if (r > 3) a3 = Lanes::madd4(a3, next(g), x[3]);
        if (r > 4) a4 = Lanes::madd4(a4, next(g), x[4]);
        if (r > 5) a5 = Lanes::madd4(a5, next(g), x[5]);
        if (r > 6) a6 = Lanes::madd4(a6, next(g), x[6]);
        Lanes::store4(Lanes::add4(Lanes::add4(Lanes::add4(a0, a4), Lanes::add4(a2, a6)),
                                  Lanes::add4(Lanes::add4(a1, a5), Lanes::add4(a3, a7))),
                      sum);
    }

    // Four lanes of an entry, and g on to the next entry's.
    __attribute__((always_inline)) static auto next(const float*& g) noexcept {
        return Lanes::load4_on(g, kSpreadLanes);
    }

    // Which of an entry's two vectors a run holds: the first, both, or the second.
    enum : unsigned { kFirst = 1, kSecond = 2, kBoth = 3 };
    static constexpr unsigned kAll = 2;  // mono's walks make both vectors

    // Vector V of both channels' sixteen outputs.
    template <unsigned V>
    __attribute__((always_inline)) static void half(const converter& c, const float* x,
                                                    size_t xs, const float* g,
                                                    float (&sum)[2][kSpreadLanes]) noexcept {
        oct m[4][2];  // per quarter, classes q and q + 4 added, per channel
        for (unsigned q = 0; q < 4; ++q) {
            stereo_sums s;
            for (auto& k : s.a) k[0] = k[1] = Lanes::zero();
            s.xs = xs;
            if constexpr (V == 0) walk<kFirst, V>(c, x, g, q, s);
            walk<kBoth, V>(c, x, g, q, s);
            if constexpr (V == 1) walk<kSecond, V>(c, x, g, q, s);
            m[q][0] = Lanes::add(s.a[0][0], s.a[1][0]);
            m[q][1] = Lanes::add(s.a[0][1], s.a[1][1]);
        }
        for (unsigned ch = 0; ch < 2; ++ch)
            Lanes::store(
                Lanes::add(Lanes::add(m[0][ch], m[2][ch]), Lanes::add(m[1][ch], m[3][ch])),
                sum[ch] + V * W);
    }
    struct stereo_sums {
        oct a[2][2];  // [class][channel]
        size_t xs;
    };

    // Quarter q's entries of run R (the head, kFirst; the body, kBoth; the tail,
    // kSecond) in ascending order, alternating between its two classes, into
    // vector V of the sums (kAll: both).
    template <unsigned R, unsigned V, class Sums>
    __attribute__((always_inline)) static void walk(const converter& c, const float* x,
                                                    const float* g, unsigned q,
                                                    Sums& s) noexcept {
        const size_t head = c.lane_head, body = head + c.lane_both;
        const size_t from = R == kFirst ? 0 : R == kBoth ? head : body;
        const size_t to = R == kFirst ? head : R == kBoth ? body : body + c.lane_tail;
        // Floats per entry of the run, and where the run starts.
        constexpr size_t E = R == kBoth ? 2 * W : W;
        const float* at = g + (R == kFirst ? 0 : W * head + (R == kBoth ? 0 : 2 * W * c.lane_both));
        size_t u = from + (q + 4 - from % 4) % 4;  // the quarter's first entry in the run
        at += (u - from) * E;
        if (u < to && (u / 4) % 2 == 1) {
            meet<R, V, 1>(x + u, at, s);
            u += 4;
            at += 4 * E;
        }
        for (; u + 4 < to; u += 8, at += 8 * E) {
            meet<R, V, 0>(x + u, at, s);
            meet<R, V, 1>(x + u + 4, at + 4 * E, s);
        }
        if (u < to) meet<R, V, 0>(x + u, at, s);
    }

    // One entry into class K: mono, every vector the run holds.
    template <unsigned R, unsigned V, unsigned K>
    __attribute__((always_inline)) static void meet(const float* x, const float* g,
                                                    oct (&a)[2][2]) noexcept {
        const oct f = Lanes::splat(*x);
        if constexpr (R == kBoth) {
            a[K][0] = Lanes::madd(a[K][0], Lanes::load(g), f);
            a[K][1] = Lanes::madd(a[K][1], Lanes::load(g + W), f);
        } else {
            constexpr unsigned v = R == kFirst ? 0 : 1;
            a[K][v] = Lanes::madd(a[K][v], Lanes::load(g), f);
        }
    }
    // Stereo: vector V of the entry against both channels' frames.
    template <unsigned R, unsigned V, unsigned K>
    __attribute__((always_inline)) static void meet(const float* x, const float* g,
                                                    stereo_sums& s) noexcept {
        const oct h = Lanes::keep(Lanes::load(R == kBoth ? g + V * W : g));
        s.a[K][0] = Lanes::madd(s.a[K][0], h, Lanes::splat(x[0]));
        s.a[K][1] = Lanes::madd(s.a[K][1], h, Lanes::splat(x[s.xs]));
    }
};

}  // namespace korvane_rs
