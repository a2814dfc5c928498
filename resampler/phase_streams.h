// A whole step down's input taken into its phase streams (decimate.h): each
// channel's frames dealt out to `down` streams, stream p holding frames p, p + D,
// p + 2D, ... as floats. Written once and instantiated by each kernel file's
// decimate_loop around its lanes, Lanes, of which it needs only
//   Lanes::can.split_narrow           whether to gather 16-byte runs of input
//   void Lanes::widen8(v, p)          then: eight int16 in 16 bytes to floats at p
//   Lanes::can.deals_groups           whether the lanes deal some groups themselves
//   bool Lanes::deals<D, C, In>()     then: whether a group of 8 D frames of C
//                                     channels of In is one of them, and
//   void Lanes::deal<D, C>(frames, dst, stride)
//                                     writes that group's stream s (channel * D +
//                                     phase) as eight floats at dst + s * stride
#pragma once

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "resampler/converter.h"
#include "resampler/decimate.h"

namespace korvane_rs {

template <class Lanes, unsigned Channels, class In>
struct phase_streams {
    // Steps of 2 and 3 take whole groups of 8 D frames in vector registers, split
    // into their streams on the way; the frames before and after go one by one.
    static void push(converter& c, const decimation& d, const In* frames, size_t n) noexcept {
        const size_t lead = std::min(n, (c.down - c.head % c.down) % c.down);
        push_one_by_one(c, d, frames, lead);
        size_t done = lead;
        if (c.down == 2) done += push_groups<2>(c, d, frames + done * Channels, n - done);
        if (c.down == 3) done += push_groups<3>(c, d, frames + done * Channels, n - done);
        push_one_by_one(c, d, frames + done * Channels, n - done);
    }

  private:
    static void push_one_by_one(converter& c, const decimation& d, const In* frames,
                                size_t n) noexcept {
        const size_t down = c.down, stride = d.stride;
        const size_t p0 = c.head % down, at = c.head / down;
        // Phase by phase, each stream written in order: frame i goes to stream
        // (p0 + i) % down, at frame (p0 + i) / down.
        for (size_t i = 0; i < std::min(n, down); ++i) {
            const size_t p = (p0 + i) % down, from = at + (p0 + i) / down;
            const In* src = frames + i * Channels;
            const size_t count = (n - i + down - 1) / down;
            for (unsigned ch = 0; ch < Channels; ++ch) {
                float* dst = c.history + (ch * down + p) * stride + from;
                for (size_t q = 0; q < count; ++q) dst[q] = float(src[q * down * Channels + ch]);
            }
        }
        c.head += n;
    }

    // From a whole step's first phase on: frames taken, a multiple of 8 D. Stream
    // s's lanes are gathered by shuffles from runs of W samples, two vectors at a
    // time, and widened to float. Where the kernel's lanes ask for it the runs are
    // 16 bytes of input (eight int16 under one byte shuffle, four floats under
    // one float shuffle) and are widened after the gather; otherwise runs of
    // eight, widened first.
    static constexpr bool kNarrow = Lanes::can.split_narrow;
    static constexpr size_t kRunLanes =
        kNarrow ? std::min<size_t>(kBlockLanes, 16 / sizeof(In)) : kBlockLanes;
    template <class T, size_t W>
    struct vec {
        typedef T type __attribute__((vector_size(W * sizeof(T))));
    };
    using run_vec = typename vec<std::conditional_t<kNarrow, In, float>, kRunLanes>::type;
    using wide_vec = typename vec<float, kRunLanes>::type;

    template <unsigned D>
    static size_t push_groups(converter& c, const decimation& d, const In* frames,
                              size_t n) noexcept {
        constexpr size_t kRuns = D * Channels * kBlockLanes / kRunLanes;
        const size_t at = c.head / D, groups = n / (kBlockLanes * D);
        if constexpr (Lanes::can.deals_groups) {
            if constexpr (Lanes::template deals<D, Channels, In>()) {
                for (size_t g = 0; g < groups; ++g)
                    Lanes::template deal<D, Channels>(frames + g * kBlockLanes * D * Channels,
                                                      c.history + at + g * kBlockLanes,
                                                      d.stride);
                c.head += groups * kBlockLanes * D;
                return groups * kBlockLanes * D;
            }
        }
        for (size_t g = 0; g < groups; ++g) {
            const In* src = frames + g * kRuns * kRunLanes;
            run_vec v[kRuns];
#pragma GCC unroll 16
            for (size_t k = 0; k < kRuns; ++k) load_run(src + k * kRunLanes, v[k]);
            split<D>(v, c.history + at + g * kBlockLanes, d.stride,
                     std::make_index_sequence<D * Channels>());
        }
        c.head += groups * kBlockLanes * D;
        return groups * kBlockLanes * D;
    }

    // Out through a reference: a wide vector returned by value would change the
    // calling convention between kernels' flags.
    static void load_run(const In* p, run_vec& out) noexcept {
        typename vec<In, kRunLanes>::type v;
        std::memcpy(&v, p, sizeof v);
        out = __builtin_convertvector(v, run_vec);
    }

    // Lane i of stream s = channel * D + phase is sample (i * D + phase) * Channels +
    // channel of the group: in run `sample / W`, at `sample % W`.
    template <unsigned D, size_t S>
    static constexpr size_t sample(size_t i) noexcept {
        return (i * D + S % D) * Channels + S / D;
    }
    template <unsigned D, size_t S>
    static constexpr size_t run_of(size_t i) noexcept {
        return sample<D, S>(i) / kRunLanes;
    }
    template <unsigned D, size_t S, size_t P>
    static constexpr size_t lane_of(size_t j) noexcept {
        return sample<D, S>(P * kRunLanes + j) % kRunLanes;
    }
    template <unsigned D, size_t R, size_t... S>
    __attribute__((always_inline)) static void split(const run_vec (&v)[R], float* dst,
                                                     size_t stride,
                                                     std::index_sequence<S...>) noexcept {
        (pieces<D, S>(v, dst + S * stride, std::make_index_sequence<kBlockLanes / kRunLanes>()),
         ...);
    }
    template <unsigned D, size_t S, size_t R, size_t... P>
    __attribute__((always_inline)) static void pieces(const run_vec (&v)[R], float* dst,
                                                      std::index_sequence<P...>) noexcept {
        (gather<D, S, P>(v, dst + P * kRunLanes, std::make_index_sequence<kRunLanes>()), ...);
    }
    // Piece P of the stream, lanes P W on: the runs its first lane's run and the
    // next hold first, then each further run over the lanes it holds.
    template <unsigned D, size_t S, size_t P, size_t R, size_t... J>
    __attribute__((always_inline)) static void gather(const run_vec (&v)[R], float* dst,
                                                      std::index_sequence<J...> lanes) noexcept {
        constexpr size_t first = run_of<D, S>(P * kRunLanes);
        constexpr size_t second = std::min(first + 1, R - 1);
        run_vec out = __builtin_shufflevector(
            v[first], v[second],
            (run_of<D, S>(P * kRunLanes + J) == first
                 ? lane_of<D, S, P>(J)
                 : run_of<D, S>(P * kRunLanes + J) == second ? kRunLanes + lane_of<D, S, P>(J)
                                                             : J)...);
        merge<D, S, P, second + 1>(out, v, lanes);
        widen(out, dst);
    }
    // Eight gathered int16 are widened in one vector where the lanes say how: the
    // compiler widens a generic vector in halves.
    __attribute__((always_inline)) static void widen(const run_vec& v, float* dst) noexcept {
        if constexpr (kNarrow && sizeof(In) == 2) {
            Lanes::widen8(v, dst);
        } else {
            const wide_vec wide = __builtin_convertvector(v, wide_vec);
            std::memcpy(dst, &wide, sizeof wide);
        }
    }
    template <unsigned D, size_t S, size_t P, size_t K, size_t R, size_t... J>
    __attribute__((always_inline)) static void merge(run_vec& out, const run_vec (&v)[R],
                                                     std::index_sequence<J...> lanes) noexcept {
        if constexpr (K < R) {
            if constexpr (((run_of<D, S>(P * kRunLanes + J) == K) || ...))
                out = __builtin_shufflevector(
                    out, v[K],
                    (run_of<D, S>(P * kRunLanes + J) == K ? kRunLanes + lane_of<D, S, P>(J)
                                                          : J)...);
            merge<D, S, P, K + 1>(out, v, lanes);
        }
    }
};

}  // namespace korvane_rs
