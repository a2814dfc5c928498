#include "resampler/convert.h"

#include "resampler/cascade.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvane_rs {

void clear_state(converter& c) noexcept {
    if (c.chain != nullptr) clear_state(*c.chain->last);
    if (c.history != nullptr) std::memset(c.history, 0, c.channels * 2 * c.ring * sizeof(float));
    c.phase = 0;
    c.slot = 0;
    c.ahead = 0;
    c.pending = 1;  // output frame 0 is input frame 0 filtered against silence
    // A whole step's streams begin with the first window's silence.
    c.head = c.whole != nullptr ? c.taps - 1 : 0;
}

size_t input_needed(const converter& c, size_t frames) noexcept {
    if (frames == 0) return 0;
    // The last of `frames` outputs sits (frames - 1) * down / up input frames past
    // the next one; capping the count keeps the product in 64 bits, and a provider
    // hands back what it has anyway.
    const uint64_t later = std::min<uint64_t>(frames - 1, UINT32_MAX);
    const uint64_t need = c.pending + (c.phase + later * c.down) / c.up;
    if (need <= c.ahead) return 0;
    return size_t(std::min<uint64_t>(need - c.ahead, SIZE_MAX));
}

size_t input_for(const converter& c, size_t frames) noexcept {
    if (c.chain != nullptr) frames = input_needed(*c.chain->last, frames);
    return input_needed(c, frames);
}

void copy_block(converter& c, const int16_t* in, size_t& in_frames, int16_t* out,
                size_t& out_frames) noexcept {
    const size_t n = std::min(in_frames, out_frames);
    std::memcpy(out, in, n * c.channels * sizeof(int16_t));
    in_frames = out_frames = n;
}

int convert_from_provider(converter& c, int16_t* out, size_t& out_frames) noexcept {
    resampler_buffer_provider* p = c.provider;
    const size_t want = out_frames;
    size_t made = 0;
    int err = 0;
    while (made < want) {
        resampler_buffer buf;
        buf.raw = nullptr;
        buf.frame_count = input_for(c, want - made);
        if (buf.frame_count == 0) {
            // Going up, the rest may come from history alone: asking the provider
            // for nothing would read as it running dry.
            size_t none = 0, room = want - made;
            c.run(c, nullptr, none, out + made * c.channels, room);
            made += room;
            break;
        }
        err = p->get_next_buffer(p, &buf);
        if (err != 0) break;  // a failed get hands nothing out, so nothing to release
        const size_t handed = buf.raw != nullptr ? buf.frame_count : 0;
        size_t used = handed, room = want - made;
        if (handed > 0) c.run(c, buf.i16, used, out + made * c.channels, room);
        // Every successful get is paired with a release saying what was taken; the
        // provider keeps the rest for the next get.
        buf.frame_count = used;
        p->release_buffer(p, &buf);
        if (handed == 0) {
            // Run dry: what the frames taken before still make comes out, as it
            // would for a call that asked for no more than they allow.
            size_t none = 0, rest = want - made;
            c.run(c, nullptr, none, out + made * c.channels, rest);
            made += rest;
            if (made < want) err = -ENODATA;
            break;
        }
        made += room;
    }
    out_frames = made;
    return err;
}

}  // namespace korvane_rs
