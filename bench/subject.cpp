/*
 * Adapts the resampler's C interface to the benchmark's subject class and drives a subject over a
 * whole input in chunks. Both factories return a wrapper that owns its resampler, or nullptr when
 * creation fails; run_chunked calls process until the input is used up and gathers the output in
 * one growing vector.
 */
#include "bench/subject.h"

#include <algorithm>

#include "platform/resampler.h"
#include "resampler/create.h"
#include "resampler/kernel.h"

namespace korvane_bench {

const rate_pair kPairs[] = {
    {44100, 48000, 2}, {44100, 8000, 2}, {48000, 16000, 1}, {48000, 8000, 1},
    {48000, 44100, 2}, {32000, 44100, 1}, {44100, 96000, 2}, {44100, 47999, 2},
};
// Counted here because the header declares kPairs without a bound, so sizeof needs the initializer
// in view.
const int kPairCount = int(sizeof(kPairs) / sizeof(kPairs[0]));

std::string pair_name(const rate_pair& p) {
    return std::to_string(p.in) + " → " + std::to_string(p.out) +
           (p.channels == 2 ? " stereo" : " mono");
}

std::vector<int16_t> run_chunked(subject& s, const rate_pair& p, const std::vector<int16_t>& in,
                                 size_t chunk, bool* ok) {
    const unsigned ch = p.channels;
    const size_t frames = in.size() / ch;
    // Spare frames on top of the rounded-down ratio: 1024 frames from 44100 to 48000 give 1114 +
    // 64 = 1178.
    const size_t room = size_t(double(chunk) * p.out / p.in) + 64;
    std::vector<int16_t> out, buf(room * ch);
    out.reserve(size_t(double(frames) * p.out / p.in + 64) * ch);
    bool good = true;
    for (size_t pos = 0; pos < frames && good;) {
        const size_t end = std::min(frames, pos + chunk);
        while (pos < end) {
            size_t used = 0, made = 0;
            // A call that neither takes nor makes a frame could repeat forever, so it ends the run
            // like an error; output made before it is still returned.
            if (!s.process(in.data() + pos * ch, end - pos, buf.data(), room, used, made) ||
                (used == 0 && made == 0)) {
                good = false;
                break;
            }
            out.insert(out.end(), buf.begin(), buf.begin() + made * ch);
            pos += used;
        }
    }
    if (ok != nullptr) *ok = good;
    return out;
}

namespace {

class ours : public subject {
  public:
    explicit ours(resampler_itfe* r) : r_(r) {}
    ~ours() override { release_resampler(r_); }
    bool process(const int16_t* in, size_t in_frames, int16_t* out, size_t room, size_t& used,
                 size_t& made) override {
        // Both counts go in as limits, frames on offer and frames of room, and come back as frames
        // consumed and written.
        used = in_frames;
        made = room;
        return r_->resample_from_input(r_, const_cast<int16_t*>(in), &used, out, &made) == 0;
    }
    std::string engine() const override { return korvane_rs::kernel_name(r_); }

  private:
    resampler_itfe* r_;
};

}  // namespace

// `quality` must point to a uint32_t; it is untyped so that the function fits subject_kind::make.
std::unique_ptr<subject> make_ours(const rate_pair& p, const void* quality) {
    resampler_itfe* r = nullptr;
    if (create_resampler(p.in, p.out, p.channels, *static_cast<const uint32_t*>(quality), nullptr,
                         &r) != 0)
        return nullptr;
    return std::make_unique<ours>(r);
}

std::unique_ptr<subject> make_ours_forced(const rate_pair& p, const void* kernel) {
    const uint32_t needs = static_cast<const korvane_rs::kernel*>(kernel)->needs;
    resampler_itfe* r = nullptr;
    if (korvane_rs::create_converter(p.in, p.out, p.channels, RESAMPLER_QUALITY_DEFAULT, nullptr,
                                     needs, &r) != 0)
        return nullptr;
    return std::make_unique<ours>(r);
}

}  // namespace korvane_bench
