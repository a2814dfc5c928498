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

// The stages of a cascade (cascade.h): the first takes the converter's int16 input
// and makes float, the last takes that float and makes the int16 output.
using first_stage_fn = void (*)(converter& c, const int16_t* in, size_t& in_frames, float* out,
                                size_t& out_frames) noexcept;
using last_stage_fn = void (*)(converter& c, const float* in, size_t& in_frames, int16_t* out,
                               size_t& out_frames) noexcept;
struct cascade;
struct decimation;

// One allocation holds this record, the coefficient table and the history, so
// releasing the converter is a single free().
struct converter {
    resampler_itfe itfe;                  // first: the platform's handle points here
    resampler_buffer_provider* provider;  // the caller's, not owned; may be null
    block_fn run;
    const char* kernel_name;  // which instruction set `run` uses
    cascade* chain;           // a cascade's later stage, or null for a single stage

    uint32_t channels;
    uint32_t up, down;  // out_rate / in_rate reduced: up / down
    uint32_t phases;    // table rows per input frame: up, or fewer and interpolated
    uint32_t step_whole, step_part;  // down / up and down % up: one output's advance
    double row_scale;                // phases / up, for the interpolated table
    size_t taps;        // per row, a multiple of kTapAlign
    // Zeros on each side of every row (0 or 2 * kRowPad), so an output's window can
    // start at the multiple of kRowPad at or before its own, or the one before
    // that where it is made with others: see convert_loop.h.
    uint32_t pad;
    size_t stride;      // floats from one row to the next: taps + 2 * pad, or 2 * taps
                        // on a blended table laid out with its steps (blended_row)
    int32_t delay_ns;

    const float* coefs;  // rows of taps in read order (see build_table), or spread blocks
    // Going up on an exact table (spread.h): each slot's window start, the
    // blocks' runs of entries and floats per block, the slots per period; null and
    // 0 otherwise.
    const uint32_t* lane_starts;
    uint32_t lane_head, lane_both, lane_tail;
    size_t lane_floats;
    uint32_t lane_period;
    float* history;      // per channel 2 * ring, each frame written twice
    size_t ring;         // taps + kLookahead frames per channel

    // Running state; reset() puts it back to this initial value.
    uint32_t phase;    // position of the next output between input frames, in 1/up
    uint32_t slot;     // with spread blocks: the next output's within lane_period
    uint32_t pending;  // input frames still to take in before the next output
    uint32_t ahead;    // frames taken in already, beyond what `pending` has claimed
    size_t head;       // the next frame goes here in each channel's ring

    // A whole step down on a symmetric row (decimate.h), or null: its history is
    // `down` streams per channel, and `head` counts the frames in them.
    const decimation* whole;
    // A step of 2 / 3 on two such rows over the same streams (decimate_loop.h's
    // run_two): `whole` makes the even outputs, this the odd ones; null otherwise.
    const decimation* odd;
};

// Input is taken into the history in batches of up to this many frames ahead of
// the outputs that need them, so no window is read straight after its newest
// frames were stored (a vector load cannot be served from narrower pending
// stores). It must cover one output's advance: down / up + 1 <= 97 for rates
// 8000..768000.
constexpr uint32_t kLookahead = 128;

// With padded rows an output's window starts at a multiple of this many frames,
// or at the one before where it is made with others, and its row is read from up
// to 2 * kRowPad - 1 floats before its first tap: a padded row has 2 * kRowPad
// zeros on each side.
constexpr uint32_t kRowPad = 8;

// One output's row of the blended table: each coefficient is a[i] + f * (b[i] - a[i])
// with b = a + next, the next row, mixed as the dot product reads it. For a kernel
// whose abilities say blend_steps the table's rows are runs of kStepRun
// coefficients, each followed by the steps b - a for them, so a blended vector is
// one load and one multiply-add; `next` is then unused.
constexpr size_t kStepRun = 4;
struct blended_row {
    const float* a;
    float f;
    size_t next;
};

// Puts the running state and history back to what create made.
void clear_state(converter& c) noexcept;

// Input frames needed to produce `frames` more output frames from the current
// state, beyond those already taken in: by this stage alone.
size_t input_needed(const converter& c, size_t frames) noexcept;

// The same through every stage of the converter.
size_t input_for(const converter& c, size_t frames) noexcept;

}  // namespace korvane_rs
