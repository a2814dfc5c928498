// libsamplerate, apart from the other anchors: the ARMv7 leg builds without it.
#include <samplerate.h>

#include <vector>

#include "bench/anchors.h"

namespace korvane_bench {

namespace {

// Owns a libsamplerate state and drives its float interface from int16: each call converts the
// input to float, resamples it and converts the result back. The state carries history, so a
// stream's chunks must come in order.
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
        // Zeroed fields leave end_of_input at 0, so the library goes on expecting more input.
        SRC_DATA d{};
        d.data_in = fin_.data();
        d.data_out = fout_.data();
        d.input_frames = long(in_frames);
        d.output_frames = long(room);
        // Output over input, in floating point: 44100 to 48000 Hz gives about 1.088.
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
    // Kept between calls so that chunks of equal size reuse the storage.
    std::vector<float> fin_, fout_;
};

}  // namespace

std::unique_ptr<subject> make_src(const rate_pair& p, const void* type) {
    int err = 0;
    SRC_STATE* st = src_new(*static_cast<const int*>(type), int(p.channels), &err);
    if (st == nullptr) return nullptr;
    return std::make_unique<src_subject>(st, p);
}

}  // namespace korvane_bench
