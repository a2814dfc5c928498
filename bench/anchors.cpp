#include "bench/anchors.h"

#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <vector>

namespace korvane_bench {

namespace {

class speex : public subject {
  public:
    explicit speex(SpeexResamplerState* st) : st_(st) {}
    ~speex() override { speex_resampler_destroy(st_); }
    bool process(const int16_t* in, size_t in_frames, int16_t* out, size_t room, size_t& used,
                 size_t& made) override {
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
        return soxr_process(s_, in, in_frames, &used, out, room, &made) == nullptr;
    }

  private:
    soxr_t s_;
};

class src_subject : public subject {
  public:
    src_subject(SRC_STATE* st, const rate_pair& p) : st_(st), p_(p) {}
    ~src_subject() override { src_delete(st_); }
    bool process(const int16_t* in, size_t in_frames, int16_t* out, size_t room, size_t& used,
                 size_t& made) override {
        const unsigned ch = p_.channels;
        fin_.resize(in_frames * ch);
        fout_.resize(room * ch);
        src_short_to_float_array(in, fin_.data(), int(in_frames * ch));
        SRC_DATA d{};
        d.data_in = fin_.data();
        d.data_out = fout_.data();
        d.input_frames = long(in_frames);
        d.output_frames = long(room);
        d.src_ratio = double(p_.out) / p_.in;
        if (src_process(st_, &d) != 0) return false;
        src_float_to_short_array(fout_.data(), out, int(d.output_frames_gen * ch));
        used = size_t(d.input_frames_used);
        made = size_t(d.output_frames_gen);
        return true;
    }

  private:
    SRC_STATE* st_;
    rate_pair p_;
    std::vector<float> fin_, fout_;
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
    const soxr_quality_spec_t q = soxr_quality_spec(*static_cast<const unsigned long*>(recipe), 0);
    soxr_error_t err = nullptr;
    soxr_t s = soxr_create(p.in, p.out, p.channels, &err, &io, &q, nullptr);
    if (s == nullptr || err != nullptr) return nullptr;
    return std::make_unique<soxr_subject>(s);
}

std::unique_ptr<subject> make_src(const rate_pair& p, const void* type) {
    int err = 0;
    SRC_STATE* st = src_new(*static_cast<const int*>(type), int(p.channels), &err);
    if (st == nullptr) return nullptr;
    return std::make_unique<src_subject>(st, p);
}

}  // namespace korvane_bench
