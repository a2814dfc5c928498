// The kernel table: one entry per instruction set, best first. Each entry's file is
// compiled with only its own flags and instantiates the conversion loop around its
// dot product, so the loop costs one indirect call per block, never per frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resampler/converter.h"

namespace korvane_rs {

struct kernel {
    const char* name;
    uint32_t needs;         // cpu feature bits the entry requires
    block_fn blocks[2][2];  // [channels - 1][interpolated]
};

// The scalar kernel: always built, needs nothing, and is the reference the others
// must match.
extern const kernel kKernelScalar;

// The best entry whose needs are all in `features`; the scalar one at worst.
const kernel& pick_kernel(uint32_t features) noexcept;

// Feature bits of the running CPU, as the kernel entries count them.
uint32_t cpu_features() noexcept;

}  // namespace korvane_rs
