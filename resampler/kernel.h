// The kernel table: one entry per instruction set, best first. Each entry's file is
// compiled with only its own flags and instantiates the conversion loop around its
// dot products, so the loop costs one indirect call per block, never per frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resampler/converter.h"

namespace korvane_rs {

// Feature bits as cpu_features() reports them and kernel entries require them.
constexpr uint32_t kCpuSse2 = 1u << 0;
constexpr uint32_t kCpuAvx2Fma = 1u << 1;  // AVX2 and FMA, with the OS saving the registers
constexpr uint32_t kCpuNeon = 1u << 2;

// What a kernel's vectors make beyond the rational loop's pairs, stated once in its
// file: the loop templates read it at compile time to pick their shapes, and create
// and the tests read the copy in `kernel`.
struct abilities {
    // A fused multiply-add rounds once where the scalar reference rounds twice, so
    // such a kernel matches the reference to within a rounding of the output, not
    // bit for bit; the others add every sum in the reference's order.
    bool fused;
    // Going up on an exact table as spread blocks (spread.h); needs the lanes'
    // quad, lane<K> and keep.
    bool spread;
    // With spread and not fused: blocks whose every entry holds both vectors, so
    // each walk of a block is one run (spread_exact.h), for more multiply-adds;
    // needs the lanes' stereo_class.
    bool whole_entries;
    // Four stereo outputs per pass on padded rows (dot_octet), every stereo sum on
    // them one chain; needs the sums' fold4_lo.
    bool octets;
    // Mono on an exact table: a second window a step of 1 or 2 on made from the
    // first's vectors (dot_shifted); needs the sums' shift<S>.
    bool shifted_windows;
    // The rational loop's input split and widened by the kernel's own take8
    // (convert_loop.h), where the compiler's generic vectors make poor code.
    bool takes_frames;
    // The dot products read their windows and rows through pointers moved on
    // each step (lane_dots.h), where a load at an offset costs an add (ARMv7).
    bool moving_loads;
    // A whole step down's input dealt into its phase streams by the lanes' own
    // de-interleaving loads or shuffles where they have them (phase_streams.h).
    bool deals_groups;
    // A whole step down gathers its phase streams from 16-byte runs of input and
    // widens them after (phase_streams.h); needs the lanes' widen8.
    bool split_narrow;
    // The blended table holds after each run of a row's Sum::kWidth coefficients
    // the steps to the next row's (convert_loop.h), so a blended vector is a
    // multiply and an add on the run and its steps (lane_dots.h); with moving_loads
    // needs the sums' blend_on.
    bool blend_steps;
    // A stereo spread block's class sums folded and rounded into its frames by the
    // lanes' own fold_frames (spread_exact.h), where the generic fold and
    // interleave go through memory apart.
    bool gives_frames;
    // On the blended table, each pass makes the next pass's two rows before its own
    // dot products (convert_loop.h), so their phases' conversions are done by the
    // time those rows are read.
    bool rows_ahead;
};

struct kernel {
    const char* name;
    uint32_t needs;  // cpu feature bits the entry requires
    block_fn blocks[2][2];  // [channels - 1][interpolated]
    // sum x[i] * h[i] for n a multiple of kTapAlign; exposed so tests reach it.
    float (*dot)(const float* x, const float* h, size_t n) noexcept;
    // Four floats to int16, as every output is stored; exposed for the same reason.
    void (*round4)(const float* y, int16_t* out) noexcept;
    // A cascade's first stage, [channels - 1], on an exact table.
    first_stage_fn first[2];
    // Whole steps down on a symmetric row (decimate.h), [channels - 1]: a single
    // stage, and a cascade's first and last stages.
    block_fn whole[2];
    first_stage_fn whole_first[2];
    last_stage_fn whole_last[2];
    // Going down by 3, a cascade's half-band first stage and its last stage of
    // 2 / 3 on two symmetric rows, [channels - 1].
    first_stage_fn half_band_first[2];
    last_stage_fn two_rows_last[2];
    // Going up on an exact table as spread blocks (spread.h), [channels - 1];
    // null unless can.spread.
    block_fn spread[2];
    // Lays a blended table's `rows` rows of `taps`, packed after the room the
    // layout takes, out with their steps (blended_row); null unless can.blend_steps.
    void (*lay_steps)(float* coefs, size_t rows, size_t taps) noexcept;
    abilities can;
};

// The scalar kernel: always built, needs nothing, and is the reference the others
// must match.
extern const kernel kKernelScalar;
#if defined(__x86_64__)
extern const kernel kKernelSse2;
extern const kernel kKernelAvx2;
#elif defined(__arm__)
extern const kernel kKernelNeon;
#endif

// Every kernel built into this binary, best first, ending with the scalar one.
struct kernel_list {
    const kernel* const* entries;
    size_t count;
};
kernel_list all_kernels() noexcept;

// The best entry whose needs are all in `features`; the scalar one at worst.
const kernel& pick_kernel(uint32_t features) noexcept;

// Feature bits of the running CPU.
uint32_t cpu_features() noexcept;

}  // namespace korvane_rs
