#include "resampler/kernel.h"

namespace korvane_rs {

namespace {

// Best first; vector kernels go ahead of the scalar one as they are added.
const kernel* const kKernels[] = {&kKernelScalar};

}  // namespace

const kernel& pick_kernel(uint32_t features) noexcept {
    for (const kernel* k : kKernels)
        if ((k->needs & ~features) == 0) return *k;
    return kKernelScalar;
}

// No entry needs a feature yet, so there is nothing to ask the CPU.
uint32_t cpu_features() noexcept { return 0; }

}  // namespace korvane_rs
