// The converter's C boundary: create and release, and the four slots.

#include "platform/resampler.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <numeric>

#include "resampler/convert.h"
#include "resampler/create.h"
#include "resampler/converter.h"
#include "resampler/design.h"
#include "resampler/kernel.h"
#include "resampler/quality.h"

#define KORVANE_EXPORT __attribute__((visibility("default")))

namespace korvane_rs {

namespace {

constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 768000;

// Rows of the interpolated table per input frame at a ratio of one or more, and
// proportionally fewer going down. Blending adjacent rows linearly misses the
// prototype by at most h''/(8 rows^2); for a tone at the lower Nyquist that is
// an error 0.37 / rows^2 of its level as distortion, at 512 rows -117 dB whatever
// the ratio, and nothing that was rejected leaks through. Where the ratio needs
// no more rows than this, the exact table is used instead.
constexpr uint32_t kInterpolatedRows = 512;

// The tables start on a cache line, which is also every vector width's alignment.
constexpr size_t kTableAlign = 64;

converter* from_handle(resampler_itfe* r) noexcept {
    return reinterpret_cast<converter*>(r);  // the slot table is the first member
}

// Forgets all input taken in so far: afterwards the converter behaves as a fresh one.
void converter_reset(resampler_itfe* r) noexcept {
    if (r != nullptr) clear_state(*from_handle(r));
}

// in_frames / out_frames: frames available and room on entry, consumed and
// written on return (both 0 after -EINVAL).
int converter_from_input(resampler_itfe* r, int16_t* in, size_t* in_frames, int16_t* out,
                         size_t* out_frames) noexcept {
    if (r == nullptr || in == nullptr || in_frames == nullptr || out == nullptr ||
        out_frames == nullptr) {
        if (in_frames != nullptr) *in_frames = 0;
        if (out_frames != nullptr) *out_frames = 0;
        return -EINVAL;
    }
    converter& c = *from_handle(r);
    c.run(c, in, *in_frames, out, *out_frames);
    return 0;
}

// out_frames: the frames wanted on entry, produced on return; all of them unless
// the provider's get_next_buffer fails (its error is returned) or hands back no
// frames (-ENODATA). -EINVAL when the converter was made without a provider.
int converter_from_provider(resampler_itfe* r, int16_t* out, size_t* out_frames) noexcept {
    if (r == nullptr || out == nullptr || out_frames == nullptr ||
        from_handle(r)->provider == nullptr) {
        if (out_frames != nullptr) *out_frames = 0;
        return -EINVAL;
    }
    return convert_from_provider(*from_handle(r), out, *out_frames);
}

// Group delay in ns: the output at time t carries the input of time t - delay;
// 0 for equal rates.
int32_t converter_delay_ns(resampler_itfe* r) noexcept {
    return r != nullptr ? from_handle(r)->delay_ns : 0;
}

constexpr resampler_itfe kSlots = {converter_reset, converter_from_provider, converter_from_input,
                                   converter_delay_ns};

bool rate_ok(uint32_t rate) noexcept { return rate >= kMinRate && rate <= kMaxRate; }

// Rows the interpolated table needs for out/in = up/down.
uint32_t interpolated_rows(uint32_t up, uint32_t down) noexcept {
    if (up >= down) return kInterpolatedRows;
    return uint32_t((uint64_t(kInterpolatedRows) * up + down - 1) / down);
}

size_t align_up(size_t n) noexcept { return (n + kTableAlign - 1) / kTableAlign * kTableAlign; }

// Equal rates: nothing to design and no history, the block is a copy.
converter* make_copier(uint32_t channels) noexcept {
    void* block = std::calloc(1, sizeof(converter));
    if (block == nullptr) return nullptr;
    converter* c = new (block) converter{};
    c->channels = channels;
    c->up = c->down = c->phases = 1;
    c->run = copy_block;
    c->kernel_name = "copy";
    return c;
}

converter* make_filter(uint32_t in_rate, uint32_t up, uint32_t down, uint32_t channels,
                       const quality_row& row, const kernel& k) noexcept {
    const filter_shape shape = shape_for(row, up, down);
    const uint32_t rows_interp = interpolated_rows(up, down);
    const bool interpolated = up > rows_interp;
    const uint32_t phases = interpolated ? rows_interp : up;
    const size_t rows = interpolated ? size_t(phases) + 1 : phases;  // + row 0 a frame on
    const size_t coef_bytes = rows * shape.taps * sizeof(float);
    const size_t ring = shape.taps + kLookahead;
    const size_t history_bytes = size_t(channels) * 2 * ring * sizeof(float);

    // One block: the record, then the table and the history on aligned offsets.
    void* block = std::calloc(1, sizeof(converter) + kTableAlign + coef_bytes + history_bytes);
    if (block == nullptr) return nullptr;
    converter* c = new (block) converter{};
    const uintptr_t base = reinterpret_cast<uintptr_t>(block);
    float* coefs = reinterpret_cast<float*>(align_up(base + sizeof(converter)));
    build_table(shape, uint32_t(rows), phases, coefs);

    c->channels = channels;
    c->up = up;
    c->down = down;
    c->phases = phases;
    c->step_whole = down / up;
    c->step_part = down % up;
    c->row_scale = double(phases) / up;
    c->taps = shape.taps;
    // The prototype is symmetric about taps / 2 input frames.
    c->delay_ns = int32_t(std::llround(double(shape.taps) * 5e8 / in_rate));
    c->coefs = coefs;
    c->history = coefs + rows * shape.taps;
    c->ring = ring;
    c->run = k.blocks[channels - 1][interpolated ? 1 : 0];
    c->kernel_name = k.name;
    return c;
}

}  // namespace

int create_converter(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t quality,
                     resampler_buffer_provider* provider, uint32_t features,
                     resampler_itfe** out) noexcept {
    if (out == nullptr || !rate_ok(in_rate) || !rate_ok(out_rate) ||
        (channels != 1 && channels != 2) || quality > RESAMPLER_QUALITY_MAX)
        return -EINVAL;
    const uint32_t g = std::gcd(in_rate, out_rate);
    const uint32_t up = out_rate / g, down = in_rate / g;
    converter* c = up == down ? make_copier(channels)
                              : make_filter(in_rate, up, down, channels, kQuality[quality],
                                            pick_kernel(features));
    if (c == nullptr) return -ENOMEM;
    c->itfe = kSlots;
    c->provider = provider;
    clear_state(*c);
    *out = &c->itfe;
    return 0;
}

const char* kernel_name(const resampler_itfe* r) noexcept {
    return r != nullptr ? reinterpret_cast<const converter*>(r)->kernel_name : "";
}

}  // namespace korvane_rs

using namespace korvane_rs;

// Rates in Hz, 8000..768000; channels 1 or 2; quality 0..10. The provider, when
// given, stays the caller's and must outlive the converter. Returns 0 with *out
// set, -EINVAL (out untouched) for anything outside those ranges or a null out,
// or -ENOMEM. The kernel is the best the running CPU has.
extern "C" KORVANE_EXPORT int create_resampler(uint32_t inSampleRate, uint32_t outSampleRate,
                                               uint32_t channelCount, uint32_t quality,
                                               resampler_buffer_provider* provider,
                                               resampler_itfe** resampler) {
    return create_converter(inSampleRate, outSampleRate, channelCount, quality, provider,
                            cpu_features(), resampler);
}

// Frees a converter from create_resampler; null is ignored.
extern "C" KORVANE_EXPORT void release_resampler(resampler_itfe* resampler) {
    std::free(resampler);  // the record, its table and history are one block
}
