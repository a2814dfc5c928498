// The converter record behind the platform's handle, shared by the slots, the
// conversion loop and the kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/resampler.h"

namespace korvane_rs {

struct converter;

// Converts one block. On entry in_frames is the input available and out_frames the
// room; on return they hold the frames consumed and written. Stops when the room is
// full or the input runs out, whichever comes first.
using block_fn = void (*)(converter& c, const int16_t* in, size_t& in_frames, int16_t* out,
                          size_t& out_frames) noexcept;

// One allocation holds this record, the coefficient table and the history, so
// releasing the converter is a single free().
struct converter {
    resampler_itfe itfe;                  // first: the platform's handle points here
    resampler_buffer_provider* provider;  // the caller's, not owned; may be null
    block_fn run;

    uint32_t channels;
    uint32_t up, down;  // out_rate / in_rate reduced: up / down
    uint32_t phases;    // table rows per input frame: up, or fewer and interpolated
    size_t taps;        // per row, a multiple of kTapAlign
    int32_t delay_ns;

    const float* coefs;  // rows of taps in read order (see build_table)
    float* history;      // per channel 2 * taps, each frame written twice

    // Running state; reset() puts it back to this initial value.
    uint32_t phase;    // position of the next output between input frames, in 1/up
    uint32_t pending;  // input frames still to take in before the next output
    size_t head;       // the window starts here in each channel's history
};

// Puts the running state and history back to what create made.
void clear_state(converter& c) noexcept;

// Input frames needed to produce `frames` more output frames from the current state.
size_t input_needed(const converter& c, size_t frames) noexcept;

}  // namespace korvane_rs
