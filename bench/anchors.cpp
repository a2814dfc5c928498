/*
 * Puts the Speex and soxr resamplers behind one interface for interleaved int16. Each factory
 * reads its setting through an untyped pointer, creates the library's state and hands it to an
 * object that frees it on destruction; a failed creation returns null. Stream history lives in
 * that state, so successive process calls continue one stream.
 */
#include "bench/anchors.h"

#include <soxr.h>
#include <speex/speex_resampler.h>

namespace korvane_bench {

namespace {

class speex : public subject {
  public:
    explicit speex(SpeexResamplerState* st) : st_(st) {}
    ~speex() override { speex_resampler_destroy(st_); }
    bool process(const int16_t* in, size_t in_frames, int16_t* out, size_t room, size_t& used,
                 size_t& made) override {
        // In: frames on offer and room for output. The library overwrites both with the frames it
        // consumed and wrote, hence the local copies.
        spx_uint32_t n = spx_uint32_t(in_frames), m = spx_uint32_t(room);
        const int err = speex_resampler_process_interleaved_int(st_, in, &n, out, &m);
        used = n;
        made = m;
        return err == RESAMPLER_ERR_SUCCESS;
    }

  private:
    SpeexResamplerState* st_;
};

class soxr_subject : public subject {
  public:
    explicit soxr_subject(soxr_t s) : s_(s) {}
    ~soxr_subject() override { soxr_delete(s_); }
    bool process(const int16_t* in, size_t in_frames, int16_t* out, size_t room, size_t& used,
                 size_t& made) override {
        // soxr reports an error as a string, so null means success.
        return soxr_process(s_, in, in_frames, &used, out, room, &made) == nullptr;
    }
    std::string engine() const override { return soxr_engine(s_); }

  private:
    soxr_t s_;
};

}  // namespace

std::unique_ptr<subject> make_speex(const rate_pair& p, const void* quality) {
    int err = 0;
    SpeexResamplerState* st =
        speex_resampler_init(p.channels, p.in, p.out, *static_cast<const int*>(quality), &err);
    if (st == nullptr || err != RESAMPLER_ERR_SUCCESS) return nullptr;
    return std::make_unique<speex>(st);
}

std::unique_ptr<subject> make_soxr(const rate_pair& p, const void* recipe) {
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    // The pointer must lead to an unsigned long, not an int as for Speex.
    const soxr_quality_spec_t q = soxr_quality_spec(*static_cast<const unsigned long*>(recipe), 0);
    soxr_error_t err = nullptr;
    soxr_t s = soxr_create(p.in, p.out, p.channels, &err, &io, &q, nullptr);
    if (s == nullptr || err != nullptr) return nullptr;
    return std::make_unique<soxr_subject>(s);
}

}  // namespace korvane_bench
