#include "resampler/kernel.h"

#if defined(__arm__)
#include <sys/auxv.h>
#endif

namespace korvane_rs {

namespace {

const kernel* const kKernels[] = {
#if defined(__x86_64__)
    &kKernelAvx2,
    &kKernelSse2,
#elif defined(__arm__)
    &kKernelNeon,
#endif
    &kKernelScalar,
};

}  // namespace

kernel_list all_kernels() noexcept { return {kKernels, sizeof(kKernels) / sizeof(kKernels[0])}; }

const kernel& pick_kernel(uint32_t features) noexcept {
    for (const kernel* k : kKernels)
        if ((k->needs & ~features) == 0) return *k;
    return kKernelScalar;
}

uint32_t cpu_features() noexcept {
    uint32_t f = 0;
#if defined(__x86_64__)
    // The compiler's probe also checks that the OS saves the wide registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) f |= kCpuSse2;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) f |= kCpuAvx2Fma;
#elif defined(__arm__)
    constexpr unsigned long kHwcapNeon = 1ul << 12;  // the kernel's ARM HWCAP_NEON bit
    if (getauxval(AT_HWCAP) & kHwcapNeon) f |= kCpuNeon;
#endif
    return f;
}

}  // namespace korvane_rs
