// The loop of a whole step down (decimate.h), written once and instantiated by each
// kernel file around its eight-lane vectors, Lanes:
//   Lanes::oct                        eight floats, lane k for output k of a block
//   oct Lanes::zero()
//   oct Lanes::load(p)                p[0..7], unaligned
//   oct Lanes::splat(f)               f in every lane
//   oct Lanes::add(a, b)              a + b
//   oct Lanes::madd(s, g, x)          s + g * x, as the kernel rounds it
//   oct Lanes::keep(v)                v held in registers where the kernel says so
//   void Lanes::store(v, p)           the lanes to p[0..7]
//   void Lanes::round4(y, out)        four floats to int16, as every output is stored
//   Lanes::kTile, Lanes::kHalfRun     blocks a tile holds; blocks a half-band step
//                                     sums at once (without can.moving_loads)
// and phase_streams.h's steps for taking input into the streams; with can.moving_loads
// also
//   oct Lanes::load_on<3>(p, step)    p[0..7], then p += step
//   Lanes::coefs4 Lanes::coefs(g)     g[0..3], a group's coefficients
//   oct Lanes::madd_lane<K>(s, x, c)  s + x * (coefficient K of c), as madd rounds it
//   Lanes::coefs2_t Lanes::coefs2(g)  g[0..1], a longer group's fifth and sixth
//   oct Lanes::madd_lane2<K>(s, x, c) likewise from those
//   void Lanes::chain6(g, f, down, s0, s1)   a group of six pairs on two blocks
//   void Lanes::half_blocks<T>(h, w, middle, y)   T blocks of a half-band row, as
//                                     half_run adds them
#pragma once

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "resampler/converter.h"
#include "resampler/decimate.h"
#include "resampler/phase_streams.h"

namespace korvane_rs {

template <class Lanes, unsigned Channels, class In = int16_t, class Out = int16_t,
          bool HalfBand = false>
struct decimate_loop {
    using oct = typename Lanes::oct;

    // Input is taken in batches (as much as the room needs and the streams hold),
    // then every output it allows is made, block by block; `pending` and `ahead`
    // count input frames as in the rational loop, so the frames a call needs are
    // reckoned alike.
    static void run(converter& c, const In* in, size_t& in_frames, Out* out,
                    size_t& out_frames) noexcept {
        const decimation& d = *c.whole;
        const size_t avail = in_frames, room = out_frames, down = c.down;
        size_t used = 0, made = 0;
        while (made < room) {
            if (c.pending > c.ahead) {
                take(c, d, in, avail, used, room - made);
                if (c.pending > c.ahead) break;
            }
            const size_t now = std::min<size_t>(1 + (c.ahead - c.pending) / down, room - made);
            blocks<false>(c, window_start(c), 0, now, out + made * Channels);
            made += now;
            c.ahead -= c.pending + uint32_t((now - 1) * down);
            c.pending = uint32_t(down);
        }
        in_frames = used;
        out_frames = made;
    }

    // A step of 2 / 3 as two whole steps of 3 on the same streams: output 2m on
    // the row of `whole`, output 2m + 1 on that of `odd`, which lies a frame and a
    // half later and so reads one frame more of the window both rows share. The
    // state is the rational loop's, `phase` 1 where the next output is an odd
    // one, so input_needed reckons its input as for any ratio.
    static void run_two(converter& c, const In* in, size_t& in_frames, Out* out,
                        size_t& out_frames) noexcept {
        const decimation& d = *c.whole;
        const size_t avail = in_frames, room = out_frames, up = c.up, down = c.down;
        size_t used = 0, made = 0;
        while (made < room) {
            if (c.pending > c.ahead) {
                take(c, d, in, avail, used, room - made);
                if (c.pending > c.ahead) break;
            }
            // The k-th output after the next needs (phase + k down) / up frames
            // more than it.
            const size_t more = (up * (c.ahead - c.pending) + up - 1 - c.phase) / down;
            const size_t now = std::min(1 + more, room - made);
            blocks<true>(c, window_start(c), c.phase, now, out + made * Channels);
            made += now;
            const size_t last = c.phase + (now - 1) * down, next = last + down;
            c.ahead -= c.pending + uint32_t(last / up);
            c.pending = uint32_t(next / up - last / up);
            c.phase = uint32_t(next % up);
        }
        in_frames = used;
        out_frames = made;
    }

  private:
    // The stream frame where the next output's window begins. `head` counts the
    // frames written into the streams since the last shift, the first window's
    // silence included; the next output's window ends `pending - ahead` frames
    // after the newest of them and spans `taps`, or for an odd output of two rows
    // (`phase` 1) one frame more of the window it shares with the even one.
    static size_t window_start(const converter& c) noexcept {
        return (c.head + c.pending - c.ahead - c.taps - c.phase) / c.down;
    }

    // Takes as much input into the streams as the room needs and they hold,
    // shifting them back first where it would not fit.
    static void take(converter& c, const decimation& d, const In* in, size_t avail,
                     size_t& used, size_t room) noexcept {
        const size_t limit = d.span * c.down;  // stream frames times phases
        size_t n = std::min(input_needed(c, room), avail - used);
        if (c.head + n > limit) shift(c, d);
        n = std::min(n, limit - c.head);
        phase_streams<Lanes, Channels, In>::push(c, d, in + used * Channels, n);
        used += n;
        c.ahead += uint32_t(n);
    }

    // Moves every stream back to the next output's window, so input can follow.
    static void shift(converter& c, const decimation& d) noexcept {
        const size_t start = window_start(c), down = c.down;
        const size_t keep = (c.head + down - 1) / down - start;
        for (size_t s = 0; s < Channels * down; ++s) {
            float* stream = c.history + s * d.stride;
            std::memmove(stream, stream + start, keep * sizeof(float));
        }
        c.head -= start * down;
    }

    // `count` outputs from the window at stream frame `start`: tiles of kTile
    // blocks (or one more), then one tile of the blocks left; the lanes of a last
    // block past `count` are computed on stale frames and dropped. With Two a
    // block is eight pairs of outputs, the first `skip` of them left out.
    static constexpr size_t kTile = Lanes::kTile;
    template <bool Two>
    static void blocks(const converter& c, size_t start, size_t skip, size_t count,
                       Out* out) noexcept {
        constexpr size_t per = Two ? 2 * kBlockLanes : kBlockLanes;
        const size_t whole = (skip + count + per - 1) / per;
        // A short tile waits on chains as long as a whole one's (each output's sum
        // is one chain, whatever the tile): where one tile fewer would do, some
        // tiles take a block more, so a call's last blocks do not wait alone.
        size_t wide = 0;
        if constexpr (kTile < kMaxTile) {
            const size_t fewer = (whole + kTile) / (kTile + 1);
            if (fewer < (whole + kTile - 1) / kTile) wide = whole - kTile * fewer;
        }
        size_t b = 0;
        for (size_t i = 0; i < wide; ++i, b += kTile + 1)
            some<kTile + 1, Two>(c, start, b, skip, count, out);
        for (; b + kTile <= whole; b += kTile) some<kTile, Two>(c, start, b, skip, count, out);
        rest<kTile - 1, Two>(c, start, b, whole - b, skip, count, out);
    }

    // The last `left` blocks, fewer than a tile, as one tile of their own.
    template <size_t T, bool Two>
    static void rest(const converter& c, size_t start, size_t b, size_t left, size_t skip,
                     size_t count, Out* out) noexcept {
        if constexpr (T > 0) {
            if (left == T)
                some<T, Two>(c, start, b, skip, count, out);
            else
                rest<T - 1, Two>(c, start, b, left, skip, count, out);
        }
    }

    // T blocks from block b on, into out.
    template <size_t T, bool Two>
    static void some(const converter& c, size_t start, size_t b, size_t skip, size_t count,
                     Out* out) noexcept {
        const decimation& d = *c.whole;
        const size_t stride = d.stride * c.down;
        constexpr size_t kOut = T * kBlockLanes;
        if constexpr (Two) {
            // Room past the pairs for what a last run of four reads: zeros.
            float y[Channels][2 * kOut + 4];
            for (unsigned ch = 0; ch < Channels; ++ch) {
                std::fill(y[ch] + 2 * kOut, y[ch] + 2 * kOut + 4, 0.0f);
                const float* w = c.history + ch * stride + start + b * kBlockLanes;
                float even[kOut], odd[kOut];
                tile<T>(d, w, even);
                tile<T>(*c.odd, w, odd);
                for (size_t i = 0; i < kOut; ++i) {
                    y[ch][2 * i] = even[i];
                    y[ch][2 * i + 1] = odd[i];
                }
            }
            const size_t from = b == 0 ? skip : 0, first = 2 * b * kBlockLanes + from - skip;
            emit(y, from, std::min(count - first, 2 * kOut - from), out + first * Channels);
            return;
        }
        const size_t first = b * kBlockLanes;
        if constexpr (Channels == 1 && sizeof(Out) == sizeof(float)) {
            // A whole tile of floats goes straight out: a copy of a few hundred
            // bytes costs a string move's start.
            if (count - first >= kOut) {
                tile<T>(d, c.history + start + first, reinterpret_cast<float*>(out) + first);
                return;
            }
        }
        float y[Channels][kOut];
        for (unsigned ch = 0; ch < Channels; ++ch)
            tile<T>(d, c.history + ch * stride + start + first, y[ch]);
        emit(y, 0, std::min(count - first, kOut), out + first * Channels);
    }

    // n outputs from y[.][from] on to o, their channels interleaved; a last run
    // of fewer than four reads on to the fourth.
    template <size_t N>
    static void emit(const float (&y)[Channels][N], size_t from, size_t n, Out* o) noexcept {
        if constexpr (Channels == 1 && sizeof(Out) == sizeof(float)) {
            std::memcpy(o, y[0] + from, n * sizeof(float));
            return;
        }
        for (size_t i = 0; i < n; i += 4) {
            // Four frames, their channels interleaved.
            float mixed[4 * Channels];
            const float* v = y[0] + from + i;
            if constexpr (Channels > 1) {
                for (size_t k = 0; k < 4; ++k)
                    for (unsigned ch = 0; ch < Channels; ++ch)
                        mixed[k * Channels + ch] = y[ch][from + i + k];
                v = mixed;
            }
            const size_t m = std::min<size_t>(4, n - i) * Channels;
            if constexpr (sizeof(Out) == sizeof(float)) {
                std::memcpy(o + i * Channels, v, m * sizeof(float));
            } else if (m == 4 * Channels) {
                // Whole runs of four rounded in place: a copy of a length known
                // only at run time costs more than the rounding.
                for (unsigned q = 0; q < Channels; ++q)
                    Lanes::round4(v + 4 * q, o + i * Channels + 4 * q);
            } else {
                int16_t s[4 * Channels];
                for (unsigned q = 0; q < Channels; ++q) Lanes::round4(v + 4 * q, s + 4 * q);
                std::memcpy(o + i * Channels, s, m * sizeof(int16_t));
            }
        }
    }

    // T blocks of outputs from window w: each group's pairs over every block.
    template <size_t T>
    static void tile(const decimation& d, const float* w, float* y) noexcept {
        if constexpr (HalfBand) {
            half_tile<T>(d, w, y);
            return;
        }
        oct acc[T];
        for (size_t b = 0; b < T; ++b) acc[b] = Lanes::zero();
        // The last block's backward frames, from which moving loads walk down.
        const float* wd = w + (T - 1) * kBlockLanes;
        const pair_group* g = d.groups;
        for (const pair_group* e = g + d.runs[0]; g < e; ++g) group<T, 6>(*g, w, wd, acc);
        for (const pair_group* e = g + d.runs[1]; g < e; ++g) group<T, 5>(*g, w, wd, acc);
        for (const pair_group* e = g + d.runs[2]; g < e; ++g) group<T, 4>(*g, w, wd, acc);
        for (const pair_group* e = g + d.runs[3]; g < e; ++g) group<T, 3>(*g, w, wd, acc);
        for (const pair_group* e = g + d.runs[4]; g < e; ++g) group<T, 2>(*g, w, wd, acc);
        for (const pair_group* e = g + d.runs[5]; g < e; ++g) cross<T>(*g, w, acc);
        for (const pair_group* e = g + d.runs[6]; g < e; ++g) group<T, 1>(*g, w, wd, acc);
        for (size_t b = 0; b < T; ++b) Lanes::store(acc[b], y + b * kBlockLanes);
    }

    // T blocks of a half-band row's outputs from window w (decimate.h): each
    // output adds its pairs in order, then its middle tap, on frames loaded where
    // they lie, one chain whatever the kernel. Runs of up to Lanes::kHalfRun
    // blocks take each pair across the run before the next; with moving loads
    // the lanes walk the pairs themselves, where an offset would cost an add.
    template <size_t T>
    static void half_tile(const decimation& d, const float* w, float* y) noexcept {
        const float* middle = w + d.stride + kHalfBandPairs - 1;
        if constexpr (Lanes::can.moving_loads) {
            Lanes::template half_blocks<T>(d.half, w, middle, y);
        } else {
            constexpr size_t kRun = std::min(Lanes::kHalfRun, T), kLeft = T % kRun;
            size_t b = 0;
            for (; b + kRun <= T; b += kRun) {
                const size_t at = b * kBlockLanes;
                half_run<kRun>(d, w + at, middle + at, y + at);
            }
            if constexpr (kLeft > 0) {
                const size_t at = b * kBlockLanes;
                half_run<kLeft>(d, w + at, middle + at, y + at);
            }
        }
    }

    template <size_t R>
    __attribute__((always_inline)) static void half_run(const decimation& d, const float* w,
                                                        const float* middle, float* y) noexcept {
        constexpr size_t kPairs = kHalfBandPairs;
        oct acc[R];
#pragma GCC unroll 8
        for (size_t b = 0; b < R; ++b) acc[b] = Lanes::zero();
#pragma GCC unroll 12
        for (size_t q = 0; q < kPairs; ++q) {
            const oct c = Lanes::splat(d.half[q]);
#pragma GCC unroll 8
            for (size_t b = 0; b < R; ++b) {
                const float* f = w + b * kBlockLanes;
                acc[b] = Lanes::madd(acc[b], c, Lanes::add(Lanes::load(f + q),
                                                           Lanes::load(f + 2 * kPairs - 1 - q)));
            }
        }
        const oct c = Lanes::splat(d.half[kPairs]);
#pragma GCC unroll 8
        for (size_t b = 0; b < R; ++b) {
            acc[b] = Lanes::madd(acc[b], c, Lanes::load(middle + b * kBlockLanes));
            Lanes::store(acc[b], y + b * kBlockLanes);
        }
    }

    // A vector loaded once for two uses stays in its register where the lanes say
    // so: the compiler would otherwise load it again for each use.
    __attribute__((always_inline)) static oct held(oct v) noexcept { return Lanes::keep(v); }

    // group through pointers each load moves on (can.moving_loads), in the same
    // order: pair t's forward frames for block b are pair t + 1's for block b - 1,
    // so the forward vectors are loaded going up, a window of T of them held; the
    // backward ones likewise going down. The group's first four coefficients come
    // in one load, each multiplied from its lane, and a longer group's fifth and
    // sixth in a second: its chain goes on through the vectors held.
    template <size_t T, size_t K>
    __attribute__((always_inline)) static void moving_group(const float* h, const float* f,
                                                            const float* down,
                                                            oct (&acc)[T]) noexcept {
        static_assert(K <= 6, "four coefficients, then two");
        if constexpr (K == 6 && T == 2) {
            Lanes::chain6(h, f, down, acc[0], acc[1]);
            return;
        }
        const auto c = Lanes::coefs(h);
        const auto rest = K > 4 ? Lanes::coefs2(h + 4) : typename Lanes::coefs2_t{};
        moving_pairs<T>(c, rest, f, down, acc, std::make_index_sequence<K>());
    }

    // f0, f1: blocks 0 and 1's forward vectors for pair t, f + (b + t) blocks; b0,
    // b1: their backward ones, r + (b - t) blocks, read through `down`.
    template <size_t T, class Coefs, class Rest, size_t... t>
    __attribute__((always_inline)) static void moving_pairs(
        Coefs c, Rest rest, const float* f, const float* down, oct (&acc)[T],
        std::index_sequence<t...>) noexcept {
        static_assert(T <= 2, "a window of a forward and a backward vector per block");
        constexpr ptrdiff_t kUp = kBlockLanes, kDown = -ptrdiff_t(kBlockLanes);
        constexpr size_t kLast = sizeof...(t) - 1;
        oct f0 = Lanes::template load_on<3>(f, kUp), f1 = f0, b1 = f0;
        if constexpr (T == 2) {
            f1 = Lanes::template load_on<3>(f, kUp);
            b1 = Lanes::template load_on<3>(down, kDown);
        }
        oct b0 = Lanes::template load_on<3>(down, kDown);
        auto pair = [&](auto lane) __attribute__((always_inline)) {
            constexpr size_t k = decltype(lane)::value;
            auto madd = [&](const oct& s, const oct& x) __attribute__((always_inline)) {
                if constexpr (k < 4)
                    return Lanes::template madd_lane<k>(s, x, c);
                else
                    return Lanes::template madd_lane2<k - 4>(s, x, rest);
            };
            acc[0] = madd(acc[0], Lanes::add(f0, b0));
            if constexpr (T == 2) acc[1] = madd(acc[1], Lanes::add(f1, b1));
            if constexpr (k < kLast) {
                if constexpr (T == 2) {
                    f0 = f1;
                    f1 = Lanes::template load_on<3>(f, kUp);
                    b1 = b0;
                } else {
                    f0 = Lanes::template load_on<3>(f, kUp);
                }
                b0 = Lanes::template load_on<3>(down, kDown);
            }
        };
        (pair(std::integral_constant<size_t, t>()), ...);
    }

    // The first pair's forward frames for block b + 1 are the second's backward
    // ones for block b, and the first's backward frames for block b are the
    // second's forward ones for block b + 1 (the same phase, a block on): 2 T + 2
    // vectors serve both.
    template <size_t T>
    __attribute__((always_inline)) static void cross(const pair_group& g, const float* w,
                                                     oct (&acc)[T]) noexcept {
        const float* f = w + g.fwd;
        const float* u = w + g.twin;
        const oct c0 = Lanes::splat(g.g[0]), c1 = Lanes::splat(g.g[1]);
        oct next = Lanes::load(f), twin = Lanes::load(u);
#pragma GCC unroll 8
        for (size_t b = 0; b < T; ++b) {
            const oct here = next, there = twin;
            next = held(Lanes::load(f + (b + 1) * kBlockLanes));
            twin = held(Lanes::load(u + (b + 1) * kBlockLanes));
            acc[b] = Lanes::madd(acc[b], c0, Lanes::add(here, twin));
            acc[b] = Lanes::madd(acc[b], c1, Lanes::add(there, next));
        }
    }

    // Pair t of the group for block b reads the forward frames at block b + t and
    // the backward ones at block b - t: the vector block b reads for pair t is
    // the one block b + 1 reads for pair t - 1, loaded once where the registers
    // hold it.
    template <size_t T, size_t K>
    __attribute__((always_inline)) static void group(const pair_group& g, const float* w,
                                                     const float* wd, oct (&acc)[T]) noexcept {
        if constexpr (Lanes::can.moving_loads)
            moving_group<T, K>(g.g, w + g.fwd, wd + g.bwd, acc);
        else
            chain<T, K>(g.g, w + g.fwd, w + g.bwd, acc);
    }

    // K pairs of a chain from coefficient h[0] on, their first pair's frames at f
    // and r.
    template <size_t T, size_t K>
    __attribute__((always_inline)) static void chain(const float* h, const float* f,
                                                     const float* r, oct (&acc)[T]) noexcept {
        oct coef[K];
#pragma GCC unroll 8
        for (size_t t = 0; t < K; ++t) coef[t] = Lanes::splat(h[t]);
#pragma GCC unroll 8
        for (size_t b = 0; b < T; ++b) {
#pragma GCC unroll 8
            for (size_t t = 0; t < K; ++t) {
                const oct sum = Lanes::add(
                    Lanes::load(f + (b + t) * kBlockLanes),
                    Lanes::load(r + (ptrdiff_t(b) - ptrdiff_t(t)) * ptrdiff_t(kBlockLanes)));
                acc[b] = Lanes::madd(acc[b], coef[t], sum);
            }
        }
    }
};

}  // namespace korvane_rs
