// The conversion loop, written once and instantiated by each kernel file around
// its dot product. Everything here is a member of the template, so a kernel file
// compiled with vector flags never lends its code to another kernel's loop.
#pragma once

#include <cstddef>
#include <cstdint>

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
            for (; c.pending > 0 && used < avail; --c.pending, ++used)
                push(c, in + used * Channels);
            if (c.pending > 0) break;
            for (unsigned ch = 0; ch < Channels; ++ch)
                out[made * Channels + ch] = to_int16(filter(c, window(c, ch)));
            ++made;
            c.phase += c.down;
            c.pending = c.phase / c.up;
            c.phase %= c.up;
        }
        in_frames = used;
        out_frames = made;
    }

  private:
    static const float* window(const converter& c, unsigned ch) noexcept {
        return c.history + ch * 2 * c.taps + c.head;
    }

    // Each frame goes in twice, `taps` apart, so the window is always contiguous.
    static void push(converter& c, const int16_t* frame) noexcept {
        for (unsigned ch = 0; ch < Channels; ++ch) {
            float* h = c.history + ch * 2 * c.taps;
            h[c.head] = h[c.head + c.taps] = frame[ch];
        }
        if (++c.head == c.taps) c.head = 0;
    }

    static float filter(const converter& c, const float* x) noexcept {
        if (!Interpolated) return Kernel::dot(x, c.coefs + size_t(c.phase) * c.taps, c.taps);
        // Between rows r and r + 1 (row `phases` is row 0 a frame later); the two
        // dot products are blended rather than the coefficients, so no scratch row
        // is needed.
        const uint64_t pos = uint64_t(c.phase) * c.phases;
        const uint32_t r = uint32_t(pos / c.up);
        const float frac = float(double(pos - uint64_t(r) * c.up) / c.up);
        const float* row = c.coefs + size_t(r) * c.taps;
        const float a = Kernel::dot(x, row, c.taps);
        const float b = Kernel::dot(x, row + c.taps, c.taps);
        return a + frac * (b - a);
    }

    // Round to nearest, halves away from zero, saturating: overshoot near full
    // scale must clip, never wrap.
    static int16_t to_int16(float v) noexcept {
        if (v >= 32767.0f) return 32767;
        if (v <= -32768.0f) return -32768;
        return int16_t(v < 0 ? v - 0.5f : v + 0.5f);
    }
};

}  // namespace korvane_rs
