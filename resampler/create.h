// Creation with the instruction set chosen by the caller: the exported
// create_resampler passes the running CPU's features, and tests pass each kernel's
// own to force it.
#pragma once

#include <cstdint>

#include "platform/resampler.h"

namespace korvane_rs {

// As create_resampler, with the kernel picked from `features` (kCpu* bits).
int create_converter(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t quality,
                     resampler_buffer_provider* provider, uint32_t features,
                     resampler_itfe** out) noexcept;

// The kernel a converter runs ("scalar", "sse2", "avx2", "neon"); "copy" for equal rates.
const char* kernel_name(const resampler_itfe* r) noexcept;

}  // namespace korvane_rs
