// The conversion loop, written once and instantiated by each kernel file around
// its dot products, which each kernel folds in one order for every sum:
//   dot_pair(x0, h0, x1, h1, n, y)   y = {x0 . h0, x1 . h1}; h0, h1 table rows or
//                                    blended ones (blended_row), as in dot_quad
//   dot2(x0, x1, h, n, y)            y = {x0 . h, x1 . h}, each coefficient loaded once
//   dot4(x, xs, h, n, y)             y[k] = (x + k * xs) . h
//   dot_quad(x0, x1, h0, h1, n, xs, y)
//                                    y = {x0 . h0, (x0 + xs) . h0, x1 . h1, (x1 + xs) . h1}
//   dot_shifted<S, C>(x, xs, h0, h1, n, y)
//                                    as dot_quad (C = 2) or dot_pair (C = 1) with
//                                    x0 = x, x1 = x + S, added alike; called only
//                                    on mono exact tables where can.shifted_windows
//   dot_quad<true>(...), dot_octet(x, xs, h[4], n, y)
//                                    the same with each sum one chain; and
//                                    y = {x . h_k, (x + xs) . h_k} for k = 0..3 (y
//                                    has room for eight); called only on padded
//                                    rows where can.octets
//   take8<C>(frames, h, ring)        eight frames of C channels widened into
//                                    channel ch's two laps at h + 2 ch ring and
//                                    h + (2 ch + 1) ring (only where
//                                    can.takes_frames)
//   kHalfSteps                       whether n may be a multiple of half a step
//                                    of kTapAlign, not only of a step (lane_dots.h)
//   round4(y, out)                   four floats to int16: to nearest, halves to even,
//                                    saturating (overshoot near full scale must clip,
//                                    never wrap)
// y has room for four unless said. Everything here is a member of the template, so a kernel
// file compiled with vector flags never lends its code to another kernel's loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "resampler/converter.h"
#include "resampler/quality.h"

namespace korvane_rs {

// One window against one row, as the loop computes a lone output.
template <class Kernel>
float lone_dot(const float* x, const float* h, size_t n) noexcept {
    float y[4];
    Kernel::dot_pair(x, h, x, h, n, y);
    return y[0];
}

// In and Out are the samples taken and made: int16 at the converter's edges, float
// between the stages of a cascade (cascade.h), so nothing is rounded in between.
template <class Kernel, unsigned Channels, bool Interpolated, class In = int16_t,
          class Out = int16_t>
struct convert_loop {
    // Output frame k sits at input time k * down / up; it is the window of the
    // `taps` newest input frames, weighted by the row for its fraction `phase / up`.
    // Two outputs are made per pass where the room and the input allow: they share
    // the fold and the loop's bookkeeping. Mono at a whole ratio down (one row)
    // makes four, each coefficient loaded once for all of them: the loads, not
    // the multiply-adds, bound the dot products. A lone output goes through the
    // same dot product with both slots its own, so it adds in the same order and
    // chunked output equals one-shot.
    static void run(converter& c, const In* in, size_t& in_frames, Out* out,
                    size_t& out_frames) noexcept {
        // A window shifted on from x0's starts at x0's run, not its own, so it would
        // miss its row's offset into a padded row.
        static_assert(!(shifts() && kMayPad), "shifted windows on padded rows");
        const size_t avail = in_frames, room = out_frames;
        size_t used = 0, made = 0;
        rows_ahead ahead;
        while (made < room) {
            const pass p = plan(c, made, room);
            if (c.pending + p.later > c.ahead) {
                used += take(c, in + used * Channels, avail - used, room - made);
                if (c.pending > c.ahead) break;
            }
            c.ahead -= c.pending;
            // The widest shape the pass and the input allow.
            const size_t start = window_start(c);
            const float* x0 = window(c, start);
            const size_t span = c.taps + (kMayPad && c.pad != 0 ? kRowPad : 0);
            const auto h0 = first_row(c, start, ahead);
            if constexpr (Channels == 1 && !Interpolated) {
                if (p.four && c.ahead >= 3 * p.step) {
                    made += four(c, p, x0, h0, span, out + made * Channels);
                    continue;
                }
            }
            if constexpr (octets()) {
                const size_t lead = offset(c, start);
                if (p.octet && c.ahead >= p.steps3 && lead + p.steps3 < 2 * kRowPad) {
                    made += octet(c, p, x0, h0, lead, span, out + made * Channels);
                    continue;
                }
            }
            if (p.two && c.ahead >= p.step) {
                made += two(c, p, start, x0, h0, span, out + made * Channels, ahead);
                continue;
            }
            made += lone(c, p, x0, h0, span, out + made * Channels);
        }
        in_frames = used;
        out_frames = made;
    }

  private:
    template <class, class, unsigned>
    friend struct spread_loop;  // shares the input's taking and the window's start

    // The conversions create may give padded rows (pad_for in resampler.cpp); the
    // others skip the offsets.
    static constexpr bool kMayPad = Channels == 2 && !Interpolated &&
                                    std::is_same<In, int16_t>::value &&
                                    std::is_same<Out, int16_t>::value;

    // Whether the kernel makes a second window a step of 1 or 2 on from the first's
    // vectors (dot_shifted) rather than loading it.
    static constexpr bool shifts() noexcept {
        return Kernel::can.shifted_windows && Channels == 1 && !Interpolated;
    }

    // Whether the kernel makes four stereo outputs on one window (dot_octet), its
    // sums one chain each, on padded rows: then every stereo output's sums are
    // made so, two or one at a time too (dot_quad<true>). Padded rows are the only
    // exact stereo tables that dot_octet reaches with several phases.
    static constexpr bool octets() noexcept {
        return kMayPad && Kernel::can.octets;
    }

    // The outputs a pass may make as the room allows, reckoned before the input is
    // known: the first's successor and advance, and for four stereo outputs on one
    // window (octets) the later ones' phases and advances.
    struct pass {
        uint32_t next_phase, step;
        uint32_t phase2, phase3, step1, steps3;
        bool two, four, octet;
        uint32_t later;  // input frames past the first output's that the widest shape needs
    };
    __attribute__((always_inline)) static pass plan(const converter& c, size_t made,
                                                    size_t room) noexcept {
        uint32_t next_phase = c.phase;
        const uint32_t step = advance(c, next_phase);
        const bool two = made + 1 < room;
        const bool four = Channels == 1 && !Interpolated && c.up == 1 && made + 3 < room;
        // Stereo on padded rows makes four where all their windows start within
        // two runs of kRowPad frames (most, going down by less than 4: AVX2, the
        // kernel that makes them, runs going up as spread blocks), so each window
        // vector is loaded once for four outputs, not two.
        uint32_t phase2 = next_phase, phase3 = 0, step1 = 0, steps3 = 0;
        const bool octet = octets() && c.pad != 0 && made + 3 < room;
        if (octet) {
            step1 = advance(c, phase2);
            phase3 = phase2;
            steps3 = step + step1 + advance(c, phase3);
        }
        const uint32_t later = four ? 3 * step : octet ? steps3 : two ? step : 0;
        return {next_phase, step, phase2, phase3, step1, steps3, two, four, octet, later};
    }

    // The blended table's rows for a pass starting at `phase` and for its second
    // output (kRowsAhead); no phase is ~0.
    struct rows_ahead {
        uint32_t phase = ~0u;
        blended_row h0{}, h1{};
    };

    // Takes in input for a pass whose widest shape lacks it: only what `room`
    // outputs still need of the `avail` frames at `frames` (the caller keeps the
    // rest); returns the frames taken.
    __attribute__((always_inline)) static size_t take(converter& c, const In* frames,
                                                      size_t avail, size_t room) noexcept {
        const size_t n = std::min({input_needed(c, room), avail, size_t(kLookahead - c.ahead)});
        push(c, frames, n);
        c.ahead += uint32_t(n);
        return n;
    }

    // One output alone, both slots its own.
    template <class Row>
    __attribute__((always_inline)) static size_t lone(converter& c, const pass& p,
                                                      const float* x0, const Row& h0,
                                                      size_t span, Out* out) noexcept {
        made_two<true>(x0, h0, x0, h0, span, c, out);
        c.phase = p.next_phase;
        c.pending = p.step;
        return 1;
    }

    // Four mono outputs on one row: the phase stays 0 and every advance is `down`.
    __attribute__((always_inline)) static size_t four(converter& c, const pass& p,
                                                      const float* x0, const float* h0,
                                                      size_t span, Out* out) noexcept {
        float y[4];
        Kernel::dot4(x0, p.step, h0, span, y);
        store(y, 4, out);
        c.ahead -= 3 * p.step;
        c.pending = p.step;
        return 4;
    }

    // Four stereo outputs on x0's window. Windows that start in the run after x0's
    // are read from x0's, their rows from a run further back, into the wider
    // zeros: the same products and zeros, so the same sums.
    __attribute__((always_inline)) static size_t octet(converter& c, const pass& p,
                                                       const float* x0, const float* h0,
                                                       size_t lead, size_t span,
                                                       Out* out) noexcept {
        const float* const h[4] = {h0, led(c, p.next_phase, lead + p.step),
                                   led(c, p.phase2, lead + p.step + p.step1),
                                   led(c, p.phase3, lead + p.steps3)};
        made_four(x0, h, lead + p.steps3 < kRowPad ? span : span + kRowPad, c, out);
        c.ahead -= p.steps3;
        c.phase = p.phase3;
        c.pending = advance(c, c.phase);
        return 4;
    }

    // Two outputs, the second's window loaded or shifted on from the first's.
    template <class Row>
    __attribute__((always_inline)) static size_t two(converter& c, const pass& p,
                                                     size_t start, const float* x0,
                                                     const Row& h0, size_t span,
                                                     Out* out, rows_ahead& ahead) noexcept {
        auto g0 = h0, g1 = second_row(c, p, start, ahead);
        make_ahead(c, p, ahead);
        const float* x1 = window(c, start + p.step);
        if constexpr (kMayPad && Kernel::kHalfSteps) {
            // Both rows read from one window, half a vector of which meets zeros in
            // both: skipped, which changes at most a zero's sign (no rounding to
            // int16 sees it). Past their last taps the sums end half a step
            // early; before their first, window and rows are read half a vector
            // on, so each half's sums are the other's, which the fold adds alike.
            constexpr size_t half = kRowPad / 2;
            if (c.pad != 0 && x1 == x0) {
                if (offset(c, start + p.step) <= half) {
                    span = c.taps + half;
                } else if (offset(c, start) >= half) {
                    x0 = x1 = x0 + half;
                    g0 += half;
                    g1 += half;
                    span = c.taps + half;
                }
            }
        }
        if constexpr (shifts()) {
            if (p.step == 1) {
                made_shifted<1>(x0, g0, g1, span, c, out);
            } else if (p.step == 2) {
                made_shifted<2>(x0, g0, g1, span, c, out);
            } else {
                made_two<false>(x0, g0, x1, g1, span, c, out);
            }
        } else {
            made_two<false>(x0, g0, x1, g1, span, c, out);
        }
        c.ahead -= p.step;
        c.phase = p.next_phase;
        c.pending = advance(c, c.phase);
        return 2;
    }

    // Where the kernel says so, a pass on the blended table makes the next pass's
    // two rows before its own dot products: a row's phase goes through a chain of
    // conversions whose latency, in the pass that reads the row, holds its first
    // blends back. A lone output leaves rows for a phase the next pass does not
    // start at, so the phase is checked.
    static constexpr bool kRowsAhead = Interpolated && Kernel::can.rows_ahead;
    static auto first_row(const converter& c, size_t start, const rows_ahead& ahead) noexcept {
        if constexpr (kRowsAhead) {
            if (ahead.phase == c.phase) return ahead.h0;
        }
        return row(c, c.phase, start);
    }
    static auto second_row(const converter& c, const pass& p, size_t start,
                           const rows_ahead& ahead) noexcept {
        if constexpr (kRowsAhead) {
            if (ahead.phase == c.phase) return ahead.h1;
        }
        return row(c, p.next_phase, start + p.step);
    }
    static void make_ahead(const converter& c, const pass& p, rows_ahead& ahead) noexcept {
        if constexpr (kRowsAhead) {
            uint32_t phase = p.next_phase;
            advance(c, phase);
            ahead.phase = phase;
            ahead.h0 = row(c, phase, 0);
            advance(c, phase);
            ahead.h1 = row(c, phase, 0);
        }
    }

    // Moves `phase` one output on; returns the input frames that output advances.
    // The advance is split once at create: no division per frame.
    static uint32_t advance(const converter& c, uint32_t& phase) noexcept {
        phase += c.step_part;
        const bool wrap = phase >= c.up;
        phase -= wrap ? c.up : 0;
        return c.step_whole + (wrap ? 1 : 0);
    }

    // The row for a phase, read from the offset of the window starting at `start`
    // (window): the exact table's, or the blended table's two rows around it (row
    // `phases` is row 0 a frame later).
    static auto row(const converter& c, uint32_t phase, size_t start) noexcept {
        if constexpr (Interpolated) {
            // In double, phase * phases / up stays below `phases` and needs no 64-bit
            // division, which 32-bit ARM does in a library call.
            const double pos = phase * c.row_scale;
            const uint32_t r = uint32_t(pos);
            // Rows laid out with their steps are twice as far apart (blend_steps).
            const size_t stride = Kernel::can.blend_steps ? c.stride : c.taps;
            return blended_row{c.coefs + size_t(r) * stride, float(pos - r), c.taps};
        } else {
            return led(c, phase, offset(c, start));
        }
    }
    // The exact table's row for a phase, read from `lead` floats before its first
    // tap (at most the zeros before it).
    static const float* led(const converter& c, uint32_t phase, size_t lead) noexcept {
        return c.coefs + (kMayPad ? c.pad - lead : 0) +
               size_t(phase) * (kMayPad ? c.stride : c.taps);
    }

    // Where channel 0's `taps` frames that end `ahead` frames before the newest one
    // taken in begin; channel 1's are 2 * ring further on.
    static size_t window_start(const converter& c) noexcept {
        const size_t back = c.ahead + c.taps;
        return c.head >= back ? c.head - back : c.head + c.ring - back;
    }

    // With padded rows a window is read from the multiple of kRowPad at or before
    // its start, `taps + kRowPad` frames, against the row read from as far before its
    // first tap: the frames outside the window meet zeros. So the outputs whose
    // windows start within one run of kRowPad frames (several in a row, going up)
    // read the same window vectors, loaded once for all of them, and each output's
    // sum depends on its own start alone (the ring is a multiple of kRowPad), so a
    // lone output adds as one made in a pair. Those frames are all written: the
    // history starts zeroed and the ring has room past every window.
    static size_t offset(const converter& c, size_t start) noexcept {
        if constexpr (!kMayPad) return 0;
        return c.pad != 0 ? start % kRowPad : 0;
    }
    static const float* window(const converter& c, size_t start) noexcept {
        return c.history + start - offset(c, start);
    }

    // Each frame goes in twice, `ring` apart, so every window is contiguous. Eight
    // frames at a time are widened in vector registers (each kernel file compiles
    // this with its own flags), a stereo run split into its channels on the way:
    // by the kernel's take8 where its abilities say takes_frames.
    static void push(converter& c, const In* frames, size_t n) noexcept {
        typedef In in_x8 __attribute__((vector_size(8 * sizeof(In))));
        typedef In in_x16 __attribute__((vector_size(16 * sizeof(In))));
        using f32x8 = float __attribute__((vector_size(32)));
        while (n > 0) {
            const size_t m = std::min(n, c.ring - c.head);  // up to the ring's end
            float* h = c.history + c.head;
            size_t i = 0;
            if constexpr (Kernel::can.takes_frames) {
                for (; i + 8 <= m; i += 8)
                    Kernel::template take8<Channels>(frames + i * Channels, h + i, c.ring);
            }
            for (; i + 8 <= m; i += 8) {
                in_x8 lanes[Channels];
                if (Channels == 1) {
                    std::memcpy(&lanes[0], frames + i, sizeof lanes[0]);
                } else {
                    in_x16 v;
                    std::memcpy(&v, frames + 2 * i, sizeof v);
                    const in_x16 split = __builtin_shufflevector(
                        v, v, 0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
                    std::memcpy(&lanes[0], &split, sizeof lanes);
                }
                for (unsigned ch = 0; ch < Channels; ++ch) {
                    const f32x8 f = __builtin_convertvector(lanes[ch], f32x8);
                    float* at = h + ch * 2 * c.ring + i;
                    std::memcpy(at, &f, sizeof f);
                    std::memcpy(at + c.ring, &f, sizeof f);
                }
            }
            for (; i < m; ++i)
                for (unsigned ch = 0; ch < Channels; ++ch)
                    h[ch * 2 * c.ring + i] = h[ch * 2 * c.ring + i + c.ring] =
                        frames[i * Channels + ch];
            c.head = c.head + m == c.ring ? 0 : c.head + m;
            frames += m * Channels;
            n -= m;
        }
    }

    // Windows x0 and x1 against rows h0 and h1: two frames into out, or with
    // `Lone` the first alone, both slots its own. Mono's dot2 adds as dot_pair does.
    template <bool Lone, class Row>
    __attribute__((always_inline)) static void made_two(const float* x0, const Row& h0,
                                                        const float* x1, const Row& h1,
                                                        size_t taps, const converter& c,
                                                        Out* out) noexcept {
        float y[4];
        if constexpr (octets()) {
            if (c.pad != 0)
                Kernel::template dot_quad<true>(x0, x1, h0, h1, taps, 2 * c.ring, y);
            else
                Kernel::dot_quad(x0, x1, h0, h1, taps, 2 * c.ring, y);
        } else if constexpr (Channels == 2)
            Kernel::dot_quad(x0, x1, h0, h1, taps, 2 * c.ring, y);
        else if constexpr (Interpolated)
            Kernel::dot_pair(x0, h0, x1, h1, taps, y);
        else if (h0 == h1)
            Kernel::dot2(x0, x1, h0, taps, y);
        else
            Kernel::dot_pair(x0, h0, x1, h1, taps, y);
        store(y, Lone ? Channels : 2 * Channels, out);
    }

    // Four stereo frames on one window, each against its own row.
    __attribute__((always_inline)) static void made_four(const float* x,
                                                         const float* const (&h)[4],
                                                         size_t taps, const converter& c,
                                                         Out* out) noexcept {
        float y[8];
        Kernel::dot_octet(x, 2 * c.ring, h, taps, y);
        store(y, 4, out);
        store(y + 4, 4, out + 4);
    }

    // Two frames whose windows are S frames apart: the second's window is made
    // from the first's vectors, not loaded again (the loads bound the dot products).
    template <unsigned S, class Row>
    __attribute__((always_inline)) static void made_shifted(const float* x0, const Row& h0,
                                                            const Row& h1, size_t taps,
                                                            const converter& c,
                                                            Out* out) noexcept {
        if constexpr (Channels == 1 && !Interpolated) {
            if (h0 == h1) return made_two<false>(x0, h0, x0 + S, h1, taps, c, out);
        }
        float y[4];
        Kernel::template dot_shifted<S, Channels>(x0, 2 * c.ring, h0, h1, taps, y);
        store(y, 2 * Channels, out);
    }

    __attribute__((always_inline)) static void store(const float* y, unsigned samples,
                                                     Out* out) noexcept {
        if constexpr (sizeof(Out) == sizeof(float)) {
            std::memcpy(out, y, samples * sizeof(float));
        } else {
            int16_t s[4];
            Kernel::round4(y, s);
            std::memcpy(out, s, samples * sizeof(int16_t));
        }
    }
};

}  // namespace korvane_rs
