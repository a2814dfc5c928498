// The response of the default level's coefficient table as create builds it (every
// row, as float, each summed to one), from the DTFT of the rows interleaved into
// one filter at `up` points per input frame: what the promise is made of, at the
// band's edge as well as past where the tones of converter_bench land.
//
//   prototype_response [up down]...   defaults to a spread of ratios each way

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/fft.h"
#include "resampler/design.h"

namespace {

void print_response(uint32_t up, uint32_t down) {
    const korvane_rs::filter_shape s = korvane_rs::shape_for(korvane_rs::kQuality[4], up, down);
    const size_t n = s.taps, len = n * up;
    std::vector<float> rows(n * up);
    korvane_rs::build_table(s, up, up, rows.data());
    size_t size = 1 << 18;
    while (size < 8 * len) size <<= 1;
    // Row r's tap i sits at lag (n - 1 - i) + r / up input frames.
    std::vector<std::complex<double>> a(size, 0);
    for (size_t r = 0; r < up; ++r)
        for (size_t i = 0; i < n; ++i) a[(n - 1 - i) * up + r] = rows[r * n + i] / double(up);
    analysis::fft(a);
    const double nyquist = down > up ? 0.5 * up / down : 0.5;  // cycles per input frame
    double pass = 0, stop = 0, stop_102 = 0;
    for (size_t b = 0; b <= size / 2; ++b) {
        const double f = double(b) * up / double(size), m = std::abs(a[b]);
        const double db = 20 * std::log10(m);
        if (f <= 0.9 * nyquist && std::abs(db) > std::abs(pass)) pass = db;
        if (f >= nyquist) stop = std::max(stop, m);
        if (f >= 1.02 * nyquist) stop_102 = std::max(stop_102, m);
    }
    std::printf("| %u / %u | %zu | %+.4f dB | %.1f dB | %.1f dB |\n", up, down, n, pass,
                -20 * std::log10(stop), -20 * std::log10(stop_102));
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("| up / down | taps | passband to 0.9 of the lower Nyquist, worst |"
                " stopband from 1.0 of it | from 1.02 |\n|---|---|---|---|---|\n");
    if (argc > 2) {
        for (int k = 1; k + 1 < argc; k += 2)
            print_response(uint32_t(std::atoi(argv[k])), uint32_t(std::atoi(argv[k + 1])));
        return 0;
    }
    const uint32_t pairs[][2] = {{2, 1}, {3, 1}, {6, 1}, {160, 147}, {147, 160}, {441, 320},
                                 {320, 147}, {1, 2}, {1, 3}, {160, 441}, {512, 147}};
    for (const auto& p : pairs) print_response(p[0], p[1]);
    return 0;
}
