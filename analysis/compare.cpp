/*
 * Walks two sequences in step over their common length, gathering error figures in one pass.
 */
#include "analysis/compare.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis {

difference compare(const std::vector<double>& reference, const std::vector<double>& y) {
    difference d;
    d.compared = std::min(reference.size(), y.size());
    d.first = d.compared;
    double signal = 0, error = 0;
    for (size_t i = 0; i < d.compared; ++i) {
        const double e = y[i] - reference[i];
        signal += reference[i] * reference[i];
        error += e * e;
        if (e == 0) continue;
        // The count is tested before it goes up, so only the first mismatch sets the index.
        if (d.differing++ == 0) d.first = i;
        d.largest = std::max(d.largest, std::fabs(e));
    }
    // Empty input also ends here, as infinity.
    d.ratio_db = error == 0 ? std::numeric_limits<double>::infinity()
                            : 10 * std::log10(signal / error);
    return d;
}

}  // namespace analysis
