// What every converter is timed and counted on: a 997 Hz tone fed in chunks of
// 1024 frames, the same on x86-64 and under the ARMv7 emulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/subject.h"

namespace korvane_bench {

constexpr size_t kWorkChunk = 1024;

// `seconds` of the tone at the pair's input rate, interleaved.
std::vector<int16_t> workload(const rate_pair& p, double seconds = 2);

// Room for all that `in_frames` input frames can make.
std::vector<int16_t> room_for(const rate_pair& p, size_t in_frames);

// Feeds the first `frames` frames of `in` chunk by chunk into `out`; returns the
// output frames, or 0 when the subject failed or stalled.
uint64_t feed(subject& s, const rate_pair& p, const int16_t* in, size_t frames,
              std::vector<int16_t>& out);

}  // namespace korvane_bench
