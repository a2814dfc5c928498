// The loop of mono going up on an exact table (spread.h), instantiated by a kernel
// file around its rational loop, Dots (whose input push it shares), and its
// eight-lane vectors, Lanes (decimate_loop.h names their steps).
#pragma once

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <cstring>

#include "resampler/convert_loop.h"
#include "resampler/converter.h"
#include "resampler/spread.h"

namespace korvane_rs {

template <class Dots, class Lanes>
struct spread_loop {
    using oct = typename Lanes::oct;
    using rational = convert_loop<Dots, 1, false>;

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
                rational::push(c, in + used, m);
                used += m;
                c.ahead += uint32_t(m);
                if (c.pending > c.ahead) break;
                while (c.pending + starts[s + n - 1] - starts[s] > c.ahead) --n;
            }
            c.ahead -= c.pending;
            // Slot s's window, then the block's first lane's, within the first lap.
            size_t base = rational::window_start(c) + c.ring - (starts[s] - starts[first]);
            base -= base >= c.ring ? c.ring : 0;
            int16_t y[kSpreadLanes];
            block(c.history + base, c.coefs + size_t(first) * c.lane_taps, c.lane_taps, y);
            std::memcpy(out + made, y + (s - first), n * sizeof(int16_t));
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
    // Entry u of the block meets frame x[u] in every lane, into sum u % 6; the sums
    // are added in one order for every block.
    __attribute__((always_inline)) static void block(const float* x, const float* g, size_t n,
                                                     int16_t* y) noexcept {
        static_assert(kSpreadChains == 6, "one running sum per chain");
        constexpr size_t W = kSpreadLanes;
        oct a = Lanes::zero(), b = a, c = a, d = a, e = a, f = a;
        for (size_t u = 0; u < n; u += kSpreadChains, g += kSpreadChains * W) {
            a = Lanes::madd(a, Lanes::load(g), Lanes::splat(x[u]));
            b = Lanes::madd(b, Lanes::load(g + W), Lanes::splat(x[u + 1]));
            c = Lanes::madd(c, Lanes::load(g + 2 * W), Lanes::splat(x[u + 2]));
            d = Lanes::madd(d, Lanes::load(g + 3 * W), Lanes::splat(x[u + 3]));
            e = Lanes::madd(e, Lanes::load(g + 4 * W), Lanes::splat(x[u + 4]));
            f = Lanes::madd(f, Lanes::load(g + 5 * W), Lanes::splat(x[u + 5]));
        }
        float sum[W];
        Lanes::store(Lanes::add(Lanes::add(Lanes::add(a, b), Lanes::add(c, d)), Lanes::add(e, f)),
                     sum);
        Lanes::round4(sum, y);
        Lanes::round4(sum + 4, y + 4);
    }
};

}  // namespace korvane_rs
