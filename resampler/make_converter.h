// A converter's plan and its block, for create: the ratio class, the kernel's
// loop for it and the tables that loop reads.
#pragma once

#include <cstdint>

#include "resampler/converter.h"
#include "resampler/kernel.h"
#include "resampler/quality.h"

namespace korvane_rs {

// A converter from in_rate to out_rate (both valid, channels 1 or 2) at the
// level `row`, running `k`'s loops, in one block for free(); its slots, provider
// and state are the caller's to set. Null when the allocation fails.
converter* make_converter(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                          const quality_row& row, const kernel& k) noexcept;

}  // namespace korvane_rs
