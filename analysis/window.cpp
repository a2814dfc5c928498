/*
 * Evaluates the window as a sum of cosines whose signs alternate.
 */
#include "analysis/window.h"

#include <cmath>

namespace analysis {

namespace {

constexpr double kTerms[] = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                             0.06592544638803, 0.01081174209837, 0.00077658482522,
                             0.00001388721735};

}  // namespace

std::vector<double> window(size_t n) {
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) {
        const double z = 2 * M_PI * double(i) / double(n);
        double sign = 1;
        // The terms nearly cancel at i = 0 and, for even n, add up to about 1 at i = n / 2.
        for (size_t k = 0; k < sizeof kTerms / sizeof kTerms[0]; ++k, sign = -sign)
            w[i] += sign * kTerms[k] * std::cos(double(k) * z);
    }
    return w;
}

}  // namespace analysis
