// The work behind the conversion slots, in plain code; the slots only check their
// arguments and find the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resampler/converter.h"

namespace korvane_rs {

// The block function for equal rates: a plain copy, no delay.
void copy_block(converter& c, const int16_t* in, size_t& in_frames, int16_t* out,
                size_t& out_frames) noexcept;

// Produces out_frames frames, pulling input through c.provider. Returns 0, or the
// provider's error from get_next_buffer, or -ENODATA when it hands back no frames;
// either way out_frames is then the frames produced before it stopped.
int convert_from_provider(converter& c, int16_t* out, size_t& out_frames) noexcept;

}  // namespace korvane_rs
