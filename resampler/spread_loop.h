// The loop of going up on an exact table (spread.h), instantiated by a kernel file
// around its rational loop, Dots (whose input push it shares), and its eight-lane
// vectors, Lanes (decimate_loop.h names their steps; a fused kernel's also quad and
// lane<K>, four frames broadcast from one load; with can.gives_frames
// fold_frames, spread_exact.h), for mono and stereo. A fused
// kernel adds each block's entries in four chains; the others in the reference's
// order (spread_exact.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <cstring>

#include "resampler/convert_loop.h"
#include "resampler/converter.h"
#include "resampler/spread.h"
#include "resampler/spread_exact.h"

namespace korvane_rs {

template <class Dots, class Lanes, unsigned Channels>
struct spread_loop {
    using oct = typename Lanes::oct;
    using rational = convert_loop<Dots, Channels, false>;

    // Every output is made as a lane of its slot's block, whichever call makes it,
    // so chunked output equals one-shot: where the room or the input ends inside a
    // block, the block is made whole and only the lanes wanted are kept. The
    // lanes around them read frames of the ring that are older or not yet written,
    // inside the ring's two laps either way. `pending` and `ahead` count input
    // frames as in the rational loop, so the frames a call needs are reckoned alike.
    static void run(converter& c, const int16_t* in, size_t& in_frames, int16_t* out,
                    size_t& out_frames) noexcept {
        const uint32_t* starts = c.lane_starts;
        const size_t avail = in_frames, room = out_frames;
        size_t used = 0, made = 0;
        while (made < room) {
            const uint32_t s = c.slot, first = s - s % kSpreadLanes;
            const uint32_t end = std::min(first + kSpreadLanes, c.lane_period);
            uint32_t n = uint32_t(std::min<size_t>(end - s, room - made));
            if (c.pending + starts[s + n - 1] - starts[s] > c.ahead) {
                used += rational::take(c, in + used * Channels, avail - used, room - made);
                if (c.pending > c.ahead) break;
                while (c.pending + starts[s + n - 1] - starts[s] > c.ahead) --n;
            }
            c.ahead -= c.pending;
            // Slot s's window, then the block's first lane's, within the first lap.
            size_t base = rational::window_start(c) + c.ring - (starts[s] - starts[first]);
            base -= base >= c.ring ? c.ring : 0;
            // A whole block goes straight to the output, a part through y.
            int16_t y[kSpreadLanes * Channels];
            int16_t* to = n == kSpreadLanes ? out + made * Channels : y;
            const float* g = c.coefs + size_t(first / kSpreadLanes) * c.lane_floats;
            if constexpr (Channels == 1)
                block(c, c.history + base, g, to);
            else
                block2(c, c.history + base, 2 * c.ring, g, to);
            if (to == y)
                std::memcpy(out + made * Channels, y + (s - first) * Channels,
                            n * Channels * sizeof(int16_t));
            made += n;
            const uint32_t last = s + n - 1, next = last + 1;
            c.ahead -= starts[last] - starts[s];
            c.pending = starts[next] - starts[last];  // the period's end is the next's 0
            c.slot = next == c.lane_period ? 0 : next;
            c.phase = c.slot * c.down - starts[c.slot] * c.up;
        }
        in_frames = used;
        out_frames = made;
    }

  private:
    static constexpr size_t W = kSpreadLanes / 2;
    // Which of an entry's two vectors a run stores: the first, the second, or both.
    enum : unsigned { kFirst = 1, kSecond = 2, kBoth = 3 };

    // The block's three runs of entries, each entry u meeting frame x[u] in every lane
    // and going into chain u % 4, as if every entry held both vectors; the zeros not
    // met would add nothing, so the sums are the whole entries' to the bit.
    template <class Sums>
    __attribute__((always_inline)) static void runs(const converter& c, const float* x,
                                                    const float* g, Sums& s) noexcept {
        const size_t body = c.lane_head, tail = body + c.lane_both;
        s = run_of<kFirst, 0>(x, g, c.lane_head, s);
        s = run_from<kBoth>(x, g, body, c.lane_both, s);
        s = run_from<kSecond>(x, g, tail, c.lane_tail, s);
    }

    // A run from entry `from`, whose chains are reckoned from there.
    template <unsigned V, class Sums>
    __attribute__((always_inline)) static Sums run_from(const float* x, const float*& g,
                                                        size_t from, size_t n, Sums s) noexcept {
        switch (from % kSpreadChains) {
            case 0: return run_of<V, 0>(x + from, g, n, s);
            case 1: return run_of<V, 1>(x + from, g, n, s);
            case 2: return run_of<V, 2>(x + from, g, n, s);
            default: return run_of<V, 3>(x + from, g, n, s);
        }
    }

    // The run's entry k into chain (k + R) % 4, four frames broadcast from one load
    // and the last few one each. The sums go by value, so they stay in registers.
    template <unsigned V, int R, class Sums>
    __attribute__((always_inline)) static Sums run_of(const float* x, const float*& g,
                                                      size_t n, Sums s) noexcept {
        static_assert(kSpreadChains == 4, "four entries per round");
        constexpr size_t E = V == kBoth ? 2 * W : W;
        size_t u = 0;
        for (; u + kSpreadChains <= n; u += kSpreadChains, g += kSpreadChains * E) {
            const oct q = quad_at(x + u, s);
            meet<V, 0, R>(Lanes::template lane<0>(q), g, s);
            meet<V, 1, R>(Lanes::template lane<1>(q), g + E, s);
            meet<V, 2, R>(Lanes::template lane<2>(q), g + 2 * E, s);
            meet<V, 3, R>(Lanes::template lane<3>(q), g + 3 * E, s);
        }
        if (u < n) meet<V, 0, R>(splat_at(x + u, s), g, s);
        if (u + 1 < n) meet<V, 0, (R + 1) % 4>(splat_at(x + u + 1, s), g + E, s);
        if (u + 2 < n) meet<V, 0, (R + 2) % 4>(splat_at(x + u + 2, s), g + 2 * E, s);
        g += (n - u) * E;
        return s;
    }

    // Mono: a pair of sums per chain, named apart so they stay in registers.
    struct mono_sums {
        oct a0, a1, b0, b1, c0, c1, d0, d1;
    };
    template <int K>
    __attribute__((always_inline)) static oct& sum_of(mono_sums& s, unsigned v) noexcept {
        if constexpr (K == 0) return v == 0 ? s.a0 : s.a1;
        if constexpr (K == 1) return v == 0 ? s.b0 : s.b1;
        if constexpr (K == 2) return v == 0 ? s.c0 : s.c1;
        return v == 0 ? s.d0 : s.d1;
    }
    static oct quad_at(const float* x, mono_sums&) noexcept { return Lanes::quad(x); }
    static oct splat_at(const float* x, mono_sums&) noexcept { return Lanes::splat(*x); }
    // Frame x (lane K of the broadcast load) into chain (K + R) % 4.
    template <unsigned V, int K, int R>
    __attribute__((always_inline)) static void meet(oct x, const float* g,
                                                    mono_sums& s) noexcept {
        constexpr int chain = (K + R) % 4;
        if constexpr ((V & kFirst) != 0) {
            oct& a = sum_of<chain>(s, 0);
            a = Lanes::madd(a, Lanes::load(g), x);
        }
        if constexpr ((V & kSecond) != 0) {
            oct& a = sum_of<chain>(s, 1);
            a = Lanes::madd(a, Lanes::load(V == kBoth ? g + W : g), x);
        }
    }

    __attribute__((always_inline)) static void block(const converter& c, const float* x,
                                                     const float* g, int16_t* y) noexcept {
        float sum[kSpreadLanes];
        if constexpr (Dots::can.fused) {
            const oct z = Lanes::zero();
            mono_sums s = {z, z, z, z, z, z, z, z};
            runs(c, x, g, s);
            Lanes::store(Lanes::add(Lanes::add(s.a0, s.b0), Lanes::add(s.c0, s.d0)), sum);
            Lanes::store(Lanes::add(Lanes::add(s.a1, s.b1), Lanes::add(s.c1, s.d1)), sum + W);
        } else {
            spread_exact<Lanes>::mono(c, x, g, sum);
        }
        for (size_t k = 0; k < kSpreadLanes; k += 4) Lanes::round4(sum + k, y + k);
    }

    // Stereo: channel 1's frames at x + xs meet the same entries, so each coefficient
    // vector loaded serves both channels; entry u into chain u % 2 of each channel.
    // Channel 1's broadcast frames ride along in `right`, set by quad_at and splat_at.
    struct stereo_sums {
        oct v[2][2][2];  // [chain][channel][vector]
        size_t xs;
        oct right;
    };
    static oct quad_at(const float* x, stereo_sums& s) noexcept {
        s.right = Lanes::quad(x + s.xs);
        return Lanes::quad(x);
    }
    static oct splat_at(const float* x, stereo_sums& s) noexcept {
        s.right = Lanes::splat(x[s.xs]);
        return Lanes::splat(*x);
    }
    template <unsigned V, int K, int R>
    __attribute__((always_inline)) static void meet(oct xl, const float* g,
                                                    stereo_sums& s) noexcept {
        const oct xr = Lanes::template lane<K>(s.right);
        oct(&chain)[2][2] = s.v[(K + R) % 2];
        if constexpr ((V & kFirst) != 0) {
            const oct g0 = Lanes::keep(Lanes::load(g));
            chain[0][0] = Lanes::madd(chain[0][0], g0, xl);
            chain[1][0] = Lanes::madd(chain[1][0], g0, xr);
        }
        if constexpr ((V & kSecond) != 0) {
            const oct g1 = Lanes::keep(Lanes::load(V == kBoth ? g + W : g));
            chain[0][1] = Lanes::madd(chain[0][1], g1, xl);
            chain[1][1] = Lanes::madd(chain[1][1], g1, xr);
        }
    }

    __attribute__((always_inline)) static void block2(const converter& c, const float* x,
                                                      size_t xs, const float* g,
                                                      int16_t* y) noexcept {
        if constexpr (Lanes::can.gives_frames) {
            spread_exact<Lanes>::stereo_frames(c, x, xs, g, y);
            return;
        }
        float sum[2][kSpreadLanes];
        if constexpr (Dots::can.fused) {
            stereo_sums s;
            for (auto& chain : s.v)
                for (auto& ch : chain) ch[0] = ch[1] = Lanes::zero();
            s.xs = xs;
            runs(c, x, g, s);
            for (unsigned ch = 0; ch < 2; ++ch)
                for (unsigned v = 0; v < 2; ++v)
                    Lanes::store(Lanes::add(s.v[0][ch][v], s.v[1][ch][v]), sum[ch] + v * W);
        } else {
            spread_exact<Lanes>::stereo(c, x, xs, g, sum);
        }
        float frames[2 * kSpreadLanes];
        for (size_t k = 0; k < kSpreadLanes; ++k) {
            frames[2 * k] = sum[0][k];
            frames[2 * k + 1] = sum[1][k];
        }
        for (size_t k = 0; k < 2 * kSpreadLanes; k += 4) Lanes::round4(frames + k, y + k);
    }
};

}  // namespace korvane_rs
