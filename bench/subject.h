// A converter under measurement, as the benchmark drives it: int16 interleaved in
// and out, fed in chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane_bench {

struct rate_pair {
    uint32_t in, out;
    unsigned channels;
};

class subject {
  public:
    virtual ~subject() = default;
    // Converts from `in` into at most `room` frames; sets the frames consumed and
    // written. Returns false on an error.
    virtual bool process(const int16_t* in, size_t in_frames, int16_t* out, size_t room,
                         size_t& used, size_t& made) = 0;
    // The tone about to be fed, for the measuring code's known-answer stand-ins;
    // a real converter ignores it.
    virtual void expect_tone(double /*freq*/) {}
    // What runs inside, where the converter says (our kernel, soxr's engine).
    virtual std::string engine() const { return ""; }
};

// Makes a fresh subject for a pair, or nullptr when it cannot serve it.
struct subject_kind {
    std::string name;
    std::unique_ptr<subject> (*make)(const rate_pair& p, const void* arg);
    const void* arg;
};

// Everything `in` gives, fed in chunks of `chunk` frames with room for what a
// chunk may make; stops early (and says so) when the subject fails or stalls.
std::vector<int16_t> run_chunked(subject& s, const rate_pair& p, const std::vector<int16_t>& in,
                                 size_t chunk, bool* ok = nullptr);

// Our converter through its C interface, at a quality.
std::unique_ptr<subject> make_ours(const rate_pair& p, const void* quality);

// Ours at the default quality on one kernel (a korvane_rs::kernel), forced through
// the features mask as create would pick it on a CPU with just its needs.
std::unique_ptr<subject> make_ours_forced(const rate_pair& p, const void* kernel);

// The benchmark's rate pairs, the same on every target.
extern const rate_pair kPairs[];
extern const int kPairCount;

// "44100 → 48000 stereo".
std::string pair_name(const rate_pair& p);

}  // namespace korvane_bench
