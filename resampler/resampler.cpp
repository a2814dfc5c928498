// The converter's C boundary: create and release, and the four slots.

#include "platform/resampler.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "resampler/convert.h"
#include "resampler/converter.h"
#include "resampler/create.h"
#include "resampler/kernel.h"
#include "resampler/make_converter.h"
#include "resampler/quality.h"

// The converter's two entry points are visible from its library; C linkage is
// written at each, as the platform declares them. (The module's KORVANE_EXPORT
// in core/ joins both; this library does not include the module's folders.)
#define KORVANE_RS_VISIBLE __attribute__((visibility("default")))

namespace korvane_rs {

namespace {

constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 768000;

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

}  // namespace

int create_converter(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t quality,
                     resampler_buffer_provider* provider, uint32_t features,
                     resampler_itfe** out) noexcept {
    if (out == nullptr || !rate_ok(in_rate) || !rate_ok(out_rate) ||
        (channels != 1 && channels != 2) || quality > RESAMPLER_QUALITY_MAX)
        return -EINVAL;
    converter* c =
        make_converter(in_rate, out_rate, channels, kQuality[quality], pick_kernel(features));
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
extern "C" KORVANE_RS_VISIBLE int create_resampler(uint32_t inSampleRate, uint32_t outSampleRate,
                                               uint32_t channelCount, uint32_t quality,
                                               resampler_buffer_provider* provider,
                                               resampler_itfe** resampler) {
    return create_converter(inSampleRate, outSampleRate, channelCount, quality, provider,
                            cpu_features(), resampler);
}

// Frees a converter from create_resampler; null is ignored.
extern "C" KORVANE_RS_VISIBLE void release_resampler(resampler_itfe* resampler) {
    std::free(resampler);  // the record, its table and history are one block
}
