// The converter on any pair of rates, channel count and quality, fed in any
// chunks with any room: the chunks make what one call with all of the input
// makes, and every kernel this CPU runs makes what the scalar one makes (a step
// apart now and then where it fuses its multiply-adds). Input: 3 bytes each of
// the input and output rate, a byte of channels (bit 0) and quality (the rest),
// 2 bytes each of the chunk and the room, then the samples.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/resampler.h"
#include "resampler/create.h"
#include "resampler/kernel.h"

namespace {

constexpr size_t kHeader = 11;
constexpr size_t kMostFrames = 4096;
constexpr uint32_t kLowestRate = 8000, kRates = 768000 - 8000 + 1;

uint32_t little(const uint8_t* p, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

resampler_itfe* made(uint32_t in, uint32_t out, uint32_t channels, uint32_t quality, uint32_t features) {
    resampler_itfe* r = nullptr;
    FUZZ_CHECK(korvane_rs::create_converter(in, out, channels, quality, nullptr, features, &r) == 0);
    return r;
}

// All of the input in one call, with the room the converter promises to fill.
std::vector<int16_t> at_once(resampler_itfe* r, const std::vector<int16_t>& in, uint32_t channels,
                             uint32_t in_rate, uint32_t out_rate) {
    size_t n = in.size() / channels;
    const size_t frames = n;
    size_t m = size_t((uint64_t(n) * out_rate + in_rate - 1) / in_rate) + 1;
    std::vector<int16_t> out(m * channels);
    FUZZ_CHECK(r->resample_from_input(r, const_cast<int16_t*>(in.data()), &n, out.data(), &m) == 0);
    FUZZ_CHECK(n == frames);
    out.resize(m * channels);
    return out;
}

// Blocks of `chunk` frames with `room` frames per call, until a call neither
// takes nor makes anything.
std::vector<int16_t> in_chunks(resampler_itfe* r, const std::vector<int16_t>& in, uint32_t channels,
                               size_t chunk, size_t room) {
    std::vector<int16_t> out, buf(room * channels);
    const size_t frames = in.size() / channels;
    size_t pos = 0;
    for (;;) {
        size_t n = std::min(chunk, frames - pos), m = room;
        FUZZ_CHECK(r->resample_from_input(r, const_cast<int16_t*>(in.data()) + pos * channels, &n,
                                          buf.data(), &m) == 0);
        FUZZ_CHECK(n <= std::min(chunk, frames - pos) && m <= room);
        out.insert(out.end(), buf.begin(), buf.begin() + m * channels);
        pos += n;
        if (n == 0 && m == 0) break;
    }
    FUZZ_CHECK(pos == frames);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    const uint32_t in_rate = kLowestRate + little(data, 3) % kRates;
    const uint32_t out_rate = kLowestRate + little(data + 3, 3) % kRates;
    const uint32_t channels = (data[6] & 1) + 1;
    const uint32_t quality = (data[6] >> 1) % (RESAMPLER_QUALITY_MAX + 1);
    const size_t chunk = 1 + little(data + 7, 2) % 2048, room = 1 + little(data + 9, 2) % 2048;
    const size_t frames = std::min((size - kHeader) / (2 * channels), kMostFrames);
    // No whole frame: nothing to convert, and an empty vector's data() is null,
    // which the converter rightly refuses.
    if (frames == 0) return 0;
    std::vector<int16_t> in(frames * channels);
    for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t(little(data + kHeader + 2 * i, 2));

    const uint32_t cpu = korvane_rs::cpu_features();
    resampler_itfe* picked = made(in_rate, out_rate, channels, quality, cpu);
    const std::vector<int16_t> whole = at_once(picked, in, channels, in_rate, out_rate);
    picked->reset(picked);
    FUZZ_CHECK(in_chunks(picked, in, channels, chunk, room) == whole);
    release_resampler(picked);

    resampler_itfe* scalar = made(in_rate, out_rate, channels, quality, 0);
    const std::vector<int16_t> reference = at_once(scalar, in, channels, in_rate, out_rate);
    release_resampler(scalar);
    const korvane_rs::kernel_list kernels = korvane_rs::all_kernels();
    for (size_t k = 0; k < kernels.count; ++k) {
        const korvane_rs::kernel& kernel = *kernels.entries[k];
        if ((kernel.needs & ~cpu) != 0 || &kernel == &korvane_rs::kKernelScalar) continue;
        resampler_itfe* r = made(in_rate, out_rate, channels, quality, kernel.needs);
        const std::vector<int16_t> got = at_once(r, in, channels, in_rate, out_rate);
        release_resampler(r);
        FUZZ_CHECK(got.size() == reference.size());
        for (size_t i = 0; i < got.size(); ++i)
            FUZZ_CHECK(std::abs(got[i] - reference[i]) <= (kernel.can.fused ? 1 : 0));
    }
    return 0;
}
