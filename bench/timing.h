// What a converter costs per output frame: wall time, and instructions counted by
// callgrind where it is installed (repeatable on a noisy machine).
#pragma once

#include <cstdint>
#include <vector>

#include "bench/subject.h"

namespace korvane_bench {

// Two seconds of a 997 Hz tone in chunks of 1024 frames through a fresh subject,
// timed over the conversion calls alone, in ns per output frame: runs[r][k] for
// repeat r of kinds[k], negative where a kind cannot serve the pair. The kinds
// take turns within each repeat, so a machine busy with other work slows them
// alike and ratios taken within a repeat stay fair.
std::vector<std::vector<double>> time_runs(const std::vector<subject_kind>& kinds,
                                           const rate_pair& p, int repeats);

// The same conversion once, with callgrind's counting on around the calls alone;
// returns the output frames. The counting is off unless run under callgrind.
uint64_t counted_run(const subject_kind& k, const rate_pair& p);

// Making the subject alone, with callgrind's counting on around it; returns 1.
uint64_t counted_make(const subject_kind& k, const rate_pair& p);

// Runs `self <mode> <kind> <pair>` under callgrind ("--count" or "--count-make")
// and returns the instructions counted over what that run returned (output
// frames, or 1), or a negative number when valgrind is missing or the run fails.
double instructions_per_frame(const char* self, const char* mode, int kind, int pair);

}  // namespace korvane_bench
