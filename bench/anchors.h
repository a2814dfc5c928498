// The converters a user would pick instead of ours, through their public
// interfaces. Benchmark-only: nothing outside bench/ links them.
#pragma once

#include <memory>

#include "bench/subject.h"

namespace korvane_bench {

// arg: the quality as an int (Speex 0..10).
std::unique_ptr<subject> make_speex(const rate_pair& p, const void* quality);
// arg: the quality recipe as an unsigned long (SOXR_HQ, SOXR_MQ, ...). Output is
// rounded, not dithered, as every other converter here rounds.
std::unique_ptr<subject> make_soxr(const rate_pair& p, const void* recipe);
// arg: the converter type as an int (SRC_SINC_MEDIUM_QUALITY, ...); int16 to and
// from float inside the timed call, as a user of int16 audio must.
std::unique_ptr<subject> make_src(const rate_pair& p, const void* type);

}  // namespace korvane_bench
