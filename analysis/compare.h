// Two sample sequences side by side: a recording against what it should be.
#pragma once

#include <cstddef>
#include <vector>

namespace analysis {

struct difference {
    size_t compared = 0;   // samples in both: the shorter one's length
    size_t differing = 0;  // of those, how many differ
    size_t first = 0;      // the first that differs; `compared` when none does
    double largest = 0;    // the largest difference, in magnitude
    double ratio_db = 0;   // the reference's power over the difference's; +inf when equal
};

difference compare(const std::vector<double>& reference, const std::vector<double>& y);

}  // namespace analysis
