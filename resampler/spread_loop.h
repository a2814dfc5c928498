// The loop of going up on an exact table (spread.h), instantiated by a kernel file
// around its rational loop, Dots (whose input push it shares), and its eight-lane
// vectors, Lanes (decimate_loop.h names their steps, and quad and lane<K> four frames
// broadcast from one load), for mono and stereo.
#pragma once

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <cstring>

#include "resampler/convert_loop.h"
#include "resampler/converter.h"
#include "resampler/spread.h"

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
                // Only what the room still needs is taken: the caller keeps the rest.
                const size_t m = std::min({input_needed(c, room - made), avail - used,
                                           size_t(kLookahead - c.ahead)});
                rational::push(c, in + used * Channels, m);
                used += m;
                c.ahead += uint32_t(m);
                if (c.pending > c.ahead) break;
                while (c.pending + starts[s + n - 1] - starts[s] > c.ahead) --n;
            }
            c.ahead -= c.pending;
            // Slot s's window, then the block's first lane's, within the first lap.
            size_t base = rational::window_start(c) + c.ring - (starts[s] - starts[first]);
            base -= base >= c.ring ? c.ring : 0;
            int16_t y[kSpreadLanes * Channels];
            const float* g = c.coefs + size_t(first) * c.lane_taps;
            if constexpr (Channels == 1)
                block(c.history + base, g, c.lane_taps, y);
            else
                block2(c.history + base, 2 * c.ring, g, c.lane_taps, y);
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
    // Entry u of the block meets frame x[u] in every lane, its two vectors into
    // sums u % 4; the sums are added in one order for every block.
    __attribute__((always_inline)) static void block(const float* x, const float* g, size_t n,
                                                     int16_t* y) noexcept {
        static_assert(kSpreadChains == 4, "one pair of running sums per chain");
        constexpr size_t W = kSpreadLanes / 2;
        oct a0 = Lanes::zero(), a1 = a0, b0 = a0, b1 = a0, c0 = a0, c1 = a0, d0 = a0, d1 = a0;
        for (size_t u = 0; u < n; u += kSpreadChains, g += kSpreadChains * kSpreadLanes) {
            const oct q = Lanes::quad(x + u);
            const oct xa = Lanes::template lane<0>(q), xb = Lanes::template lane<1>(q);
            a0 = Lanes::madd(a0, Lanes::load(g), xa);
            a1 = Lanes::madd(a1, Lanes::load(g + W), xa);
            b0 = Lanes::madd(b0, Lanes::load(g + 2 * W), xb);
            b1 = Lanes::madd(b1, Lanes::load(g + 3 * W), xb);
            const oct xc = Lanes::template lane<2>(q), xd = Lanes::template lane<3>(q);
            c0 = Lanes::madd(c0, Lanes::load(g + 4 * W), xc);
            c1 = Lanes::madd(c1, Lanes::load(g + 5 * W), xc);
            d0 = Lanes::madd(d0, Lanes::load(g + 6 * W), xd);
            d1 = Lanes::madd(d1, Lanes::load(g + 7 * W), xd);
        }
        float sum[kSpreadLanes];
        Lanes::store(Lanes::add(Lanes::add(a0, b0), Lanes::add(c0, d0)), sum);
        Lanes::store(Lanes::add(Lanes::add(a1, b1), Lanes::add(c1, d1)), sum + W);
        for (size_t k = 0; k < kSpreadLanes; k += 4) Lanes::round4(sum + k, y + k);
    }

    // Stereo: channel 1's frames at x + xs meet the same entries, so each coefficient
    // vector loaded serves both channels; entry u into chain u % 2 of each channel.
    __attribute__((always_inline)) static void block2(const float* x, size_t xs, const float* g,
                                                      size_t n, int16_t* y) noexcept {
        static_assert(kSpreadChains == 4, "two rounds of both chains per step");
        constexpr size_t W = kSpreadLanes / 2;
        oct s[2][2][2];  // [chain][channel][vector]
        for (auto& chain : s)
            for (auto& ch : chain) ch[0] = ch[1] = Lanes::zero();
        for (size_t u = 0; u < n; u += kSpreadChains, g += kSpreadChains * kSpreadLanes) {
            const oct l = Lanes::quad(x + u), r = Lanes::quad(x + xs + u);
            both<0>(l, r, g, s[0]);
            both<1>(l, r, g + kSpreadLanes, s[1]);
            both<2>(l, r, g + 2 * kSpreadLanes, s[0]);
            both<3>(l, r, g + 3 * kSpreadLanes, s[1]);
        }
        float sum[2][kSpreadLanes];
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned v = 0; v < 2; ++v)
                Lanes::store(Lanes::add(s[0][ch][v], s[1][ch][v]), sum[ch] + v * W);
        float frames[2 * kSpreadLanes];
        for (size_t k = 0; k < kSpreadLanes; ++k) {
            frames[2 * k] = sum[0][k];
            frames[2 * k + 1] = sum[1][k];
        }
        for (size_t k = 0; k < 2 * kSpreadLanes; k += 4) Lanes::round4(frames + k, y + k);
    }
    template <int K>
    __attribute__((always_inline)) static void both(oct l, oct r, const float* g,
                                                    oct (&s)[2][2]) noexcept {
        constexpr size_t W = kSpreadLanes / 2;
        const oct g0 = Lanes::keep(Lanes::load(g)), g1 = Lanes::keep(Lanes::load(g + W));
        const oct xl = Lanes::template lane<K>(l), xr = Lanes::template lane<K>(r);
        s[0][0] = Lanes::madd(s[0][0], g0, xl);
        s[0][1] = Lanes::madd(s[0][1], g1, xl);
        s[1][0] = Lanes::madd(s[1][0], g0, xr);
        s[1][1] = Lanes::madd(s[1][1], g1, xr);
    }
};

}  // namespace korvane_rs
