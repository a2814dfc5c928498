// The conversion loop, written once and instantiated by each kernel file around
// its dot products: `dot` for one channel, and `dot2` for two channels against one
// row, so a stereo frame reads its coefficients once. Everything here is a member
// of the template, so a kernel file compiled with vector flags never lends its
// code to another kernel's loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <cmath>

#include "resampler/converter.h"
#include "resampler/quality.h"

namespace korvane_rs {

template <class Kernel, unsigned Channels, bool Interpolated>
struct convert_loop {
    // Output frame k sits at input time k * down / up; it is the window of the
    // `taps` newest input frames, weighted by the row for its fraction `phase / up`.
    static void run(converter& c, const int16_t* in, size_t& in_frames, int16_t* out,
                    size_t& out_frames) noexcept {
        const size_t avail = in_frames, room = out_frames;
        size_t used = 0, made = 0;
        while (made < room) {
            if (c.pending > c.ahead) {
                // Only what the room still needs is taken: the caller keeps the rest.
                const size_t n = std::min({input_needed(c, room - made), avail - used,
                                           size_t(kLookahead - c.ahead)});
                for (size_t i = 0; i < n; ++i) push(c, in + (used + i) * Channels);
                used += n;
                c.ahead += uint32_t(n);
                if (c.pending > c.ahead) break;
            }
            c.ahead -= c.pending;
            c.pending = 0;
            if (Channels == 1 && !Interpolated && c.up == 1 && made + 1 < room &&
                c.ahead >= c.step_whole) {
                made += pair_of_outputs(c, out + made);
                continue;
            }
            float y[Channels];
            filter(c, y);
            for (unsigned ch = 0; ch < Channels; ++ch) out[made * Channels + ch] = to_int16(y[ch]);
            ++made;
            // The advance is split once at create: no division per frame.
            c.phase += c.step_part;
            c.pending = c.step_whole;
            if (c.phase >= c.up) {
                c.phase -= c.up;
                ++c.pending;
            }
        }
        in_frames = used;
        out_frames = made;
    }

  private:
    // Going down by a whole factor every output uses the one row, so two outputs
    // share its loads: the second window starts `down` frames after the first.
    static size_t pair_of_outputs(converter& c, int16_t* out) noexcept {
        const float* x = window(c, 0);
        float y[2];
        Kernel::dot2(x, x + c.step_whole, c.coefs, c.taps, y);
        out[0] = to_int16(y[0]);
        out[1] = to_int16(y[1]);
        c.ahead -= c.step_whole;
        c.pending = c.step_whole;
        return 2;
    }

    // The `taps` frames that end `ahead` frames before the newest one taken in.
    static const float* window(const converter& c, unsigned ch) noexcept {
        const size_t back = c.ahead + c.taps;
        const size_t start = c.head >= back ? c.head - back : c.head + c.ring - back;
        return c.history + ch * 2 * c.ring + start;
    }

    // Each frame goes in twice, `ring` apart, so every window is contiguous.
    static void push(converter& c, const int16_t* frame) noexcept {
        for (unsigned ch = 0; ch < Channels; ++ch) {
            float* h = c.history + ch * 2 * c.ring;
            h[c.head] = h[c.head + c.ring] = frame[ch];
        }
        if (++c.head == c.ring) c.head = 0;
    }

    __attribute__((always_inline)) static void dot_row(const converter& c, const float* row, float* y) noexcept {
        if (Channels == 1)
            y[0] = Kernel::dot(window(c, 0), row, c.taps);
        else
            Kernel::dot2(window(c, 0), window(c, Channels - 1), row, c.taps, y);
    }

    __attribute__((always_inline)) static void filter(const converter& c, float* y) noexcept {
        if (!Interpolated) return dot_row(c, c.coefs + size_t(c.phase) * c.taps, y);
        // Between rows r and r + 1 (row `phases` is row 0 a frame later); the two
        // dot products are blended rather than the coefficients, so no scratch row
        // is needed.
        // In double, phase * phases / up stays below `phases` and needs no 64-bit
        // division, which 32-bit ARM does in a library call.
        const double pos = c.phase * c.row_scale;
        const uint32_t r = uint32_t(pos);
        const float frac = float(pos - r);
        const float* row = c.coefs + size_t(r) * c.taps;
        float a[Channels], b[Channels];
        dot_row(c, row, a);
        dot_row(c, row + c.taps, b);
        for (unsigned ch = 0; ch < Channels; ++ch) y[ch] = a[ch] + frac * (b[ch] - a[ch]);
    }

    // Round to nearest, halves away from zero, saturating: overshoot near full
    // scale must clip, never wrap.
    // Without branches: the sign of audio changes too often to predict.
    static int16_t to_int16(float v) noexcept {
        v = std::min(std::max(v, -32768.0f), 32767.0f);
        return int16_t(v + std::copysign(0.5f, v));
    }
};

}  // namespace korvane_rs
