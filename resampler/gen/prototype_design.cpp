// Designs the default level's filters offline and writes each as a table, with a
// report of its response: the single stage's low-pass prototype
// (resampler/prototype_table.cpp) and a cascade's 2:1 last stage
// (resampler/halving_table.cpp). Not part of the build that ships; regenerate with
//
//   g++ -O3 -march=native -o /tmp/prototype_design resampler/gen/prototype_design.cpp
//   /tmp/prototype_design > resampler/prototype_table.cpp
//   /tmp/prototype_design halving > resampler/halving_table.cpp
//
// (about 20 s and 1 s). The prototype is a symmetric FIR at P points per frame of the
// lower rate, spanning N frames; the table holds it as a piecewise quintic, the
// interpolant through the six points around each interval, so the converter
// reads it at any lag with one polynomial per tap.
// It is a weighted least-squares fit iterated toward minimax (Lawson's
// reweighting, on the envelope of the error): the passband spends its whole
// ripple budget instead of matching the stopband's, which is what lets it be
// shorter than a windowed sinc for the same promise. The stopband's tolerance
// falls as 1/f, so what the converter folds back from far above the band at a
// small ratio does not add up.
// The 2:1 stage is the same fit at two points per frame of its output, so its
// taps are the points themselves: it is fixed in the output rate's terms, the
// same for every pair. All of its stopband folds onto the output's band, so its
// tolerance stays flat there.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct goal {
    int taps;          // N: frames under the window
    int points;        // P: table points per frame
    double pass_edge;  // cycles per frame of the lower rate
    double stop_edge;
    double pass_tol;   // amplitude
    double stop_tol;   // at the stop edge; falls as (stop_edge / f)^stop_fall above it
    int iterations;
    double stop_fall;
    double tight_edge;  // up to here the passband holds to tight_tol
    double tight_tol;
    double dc_tol = 0;  // 0: pass_tol / 64
};

// Half the grid spacing's worth of weight per point: the sums stand for integrals.
struct grid {
    std::vector<double> f, target, tol, weight;
};

grid make_grid(const goal& s) {
    grid g;
    const double step = 1.0 / (16.0 * s.taps);
    // Both band edges lie on the grid: the error peaks there.
    auto add = [&](double from, double to, bool pass) {
        const int n = int(std::ceil((to - from) / step));
        for (int i = 0; i <= n; ++i) {
            const double f = from + (to - from) * i / n;
            g.f.push_back(f);
            g.target.push_back(pass ? 1 : 0);
            // Unity at DC exactly: a constant converts to itself without shifting
            // the ripple, which the rows' normalisation would otherwise double.
            g.tol.push_back(f == 0 ? (s.dc_tol > 0 ? s.dc_tol : s.pass_tol / 64)
                            : pass ? (f <= s.tight_edge ? s.tight_tol : s.pass_tol)
                                   : s.stop_tol * std::pow(s.stop_edge / f, s.stop_fall));
        }
    };
    add(0, s.pass_edge, true);
    add(s.stop_edge, s.points / 2.0, false);
    for (double t : g.tol) g.weight.push_back(1 / (t * t));
    return g;
}

// A(f) = a0 + 2 sum a_k cos(2 pi f k / P): the zero-phase response.
std::vector<double> response(const std::vector<double>& a, const grid& g, int points) {
    std::vector<double> r(g.f.size());
    for (size_t i = 0; i < g.f.size(); ++i) {
        const double w = 2 * kPi * g.f[i] / points;
        // cos(k w) by the Chebyshev recurrence.
        double c_prev = 1, c = std::cos(w), sum = a[0];
        const double two_c1 = 2 * c;
        for (size_t k = 1; k < a.size(); ++k) {
            sum += 2 * a[k] * c;
            const double next = two_c1 * c - c_prev;
            c_prev = c;
            c = next;
        }
        r[i] = sum;
    }
    return r;
}

// Solves the weighted normal equations for the cosine coefficients.
std::vector<double> solve(const grid& g, int unknowns, int points) {
    const int K = unknowns;
    std::vector<double> R(2 * K, 0), Rp(K, 0);
    for (size_t i = 0; i < g.f.size(); ++i) {
        const double w = 2 * kPi * g.f[i] / points;
        double c_prev = std::cos(-w), c = 1;
        const double two_c1 = 2 * std::cos(w);
        for (int n = 0; n < 2 * K; ++n) {
            R[n] += g.weight[i] * c;
            if (n < K) Rp[n] += g.weight[i] * g.target[i] * c;
            const double next = two_c1 * c - c_prev;
            c_prev = c;
            c = next;
        }
    }
    // Q_kl = sum W c_k c_l with c_0 = 1, c_k = 2 cos(k w).
    std::vector<double> Q(size_t(K) * K);
    for (int k = 0; k < K; ++k)
        for (int l = 0; l <= k; ++l) {
            double q;
            if (k == 0) q = R[0];
            else if (l == 0) q = 2 * R[k];
            else q = 2 * (R[k - l] + R[k + l]);
            Q[size_t(k) * K + l] = q;
        }
    std::vector<double> b(K);
    b[0] = Rp[0];
    for (int k = 1; k < K; ++k) b[k] = 2 * Rp[k];
    // A whisper of ridge keeps the don't-care transition band from making the
    // system singular in double precision.
    double trace = 0;
    for (int k = 0; k < K; ++k) trace += Q[size_t(k) * K + k];
    for (int k = 0; k < K; ++k) Q[size_t(k) * K + k] += 1e-13 * trace / K;
    // Cholesky, lower triangle in place.
    for (int j = 0; j < K; ++j) {
        double* rj = &Q[size_t(j) * K];
        double d = rj[j];
        for (int k = 0; k < j; ++k) d -= rj[k] * rj[k];
        if (d <= 0) {
            std::fprintf(stderr, "not positive definite at %d\n", j);
            std::exit(1);
        }
        d = std::sqrt(d);
        rj[j] = d;
        for (int i = j + 1; i < K; ++i) {
            double* ri = &Q[size_t(i) * K];
            double s = ri[j];
            for (int k = 0; k < j; ++k) s -= ri[k] * rj[k];
            ri[j] = s / d;
        }
    }
    std::vector<double> y(K);
    for (int i = 0; i < K; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k) s -= Q[size_t(i) * K + k] * y[k];
        y[i] = s / Q[size_t(i) * K + i];
    }
    for (int i = K - 1; i >= 0; --i) {
        double s = y[i];
        for (int k = i + 1; k < K; ++k) s -= Q[size_t(k) * K + i] * y[k];
        y[i] = s / Q[size_t(i) * K + i];
    }
    return y;
}

// Lawson's step on the envelope of the relative error: the weight grows where the
// error is near its peaks and the band between two peaks moves together.
void reweight(grid& g, const std::vector<double>& r, double& worst_pass, double& worst_stop) {
    const size_t n = g.f.size();
    std::vector<double> e(n), env(n);
    worst_pass = worst_stop = 0;
    for (size_t i = 0; i < n; ++i) {
        e[i] = std::abs(r[i] - g.target[i]) / g.tol[i];
        if (g.target[i] > 0) worst_pass = std::max(worst_pass, e[i]);
        else worst_stop = std::max(worst_stop, e[i]);
    }
    // Envelope: linear between local maxima (band ends count as maxima).
    std::vector<size_t> peaks;
    for (size_t i = 0; i < n; ++i) {
        const bool edge = i == 0 || i + 1 == n || g.target[i] != g.target[i - 1] ||
                          g.target[i] != g.target[i + 1];
        if (edge || (e[i] >= e[i - 1] && e[i] >= e[i + 1])) peaks.push_back(i);
    }
    for (size_t p = 0; p + 1 < peaks.size(); ++p) {
        const size_t a = peaks[p], b = peaks[p + 1];
        for (size_t i = a; i <= b; ++i)
            env[i] = b == a ? e[a] : e[a] + (e[b] - e[a]) * double(i - a) / double(b - a);
    }
    double top = 0;
    for (size_t i = 0; i < n; ++i) {
        g.weight[i] *= env[i];
        top = std::max(top, g.weight[i] * g.tol[i] * g.tol[i]);
    }
    for (size_t i = 0; i < n; ++i) g.weight[i] /= top;
}

// The prototype at m / P, m = 0..N P, from the cosine coefficients, normalised so
// that the samples one frame apart sum to one on average.
std::vector<double> samples(const std::vector<double>& a, const goal& s) {
    const int M = s.taps * s.points, c = M / 2;
    std::vector<double> h(M + 1, 0);
    for (size_t k = 0; k < a.size(); ++k) h[c + k] = h[c - k] = a[k];
    double sum = 0;
    for (double v : h) sum += v;
    for (double& v : h) v *= s.points / sum;
    return h;
}

// The quintic through the points m - 2 .. m + 3 (zero outside the window), as
// coefficients of powers of u = t P - m.
void interval(const std::vector<double>& h, int m, double c[6]) {
    const int M = int(h.size()) - 1;
    for (int k = 0; k < 6; ++k) c[k] = 0;
    for (int i = 0; i < 6; ++i) {
        const int at = m - 2 + i;
        const double y = at < 0 || at > M ? 0 : h[at];
        // The Lagrange basis polynomial of node i - 2, expanded.
        double poly[6] = {1, 0, 0, 0, 0, 0};
        double denom = 1;
        int deg = 0;
        for (int j = 0; j < 6; ++j) {
            if (j == i) continue;
            const double node = j - 2;
            for (int k = deg + 1; k > 0; --k) poly[k] = poly[k - 1] - node * poly[k];
            poly[0] *= -node;
            ++deg;
            denom *= i - j;
        }
        for (int k = 0; k < 6; ++k) c[k] += y * poly[k] / denom;
    }
}

void write_table(const std::vector<double>& h, const goal& s, double worst) {
    const int half = s.taps * s.points / 2;
    std::printf("// Written by resampler/gen/prototype_design.cpp; do not edit.\n"
                "#include \"resampler/prototype.h\"\n#include \"resampler/quality.h\"\n\n"
                "namespace korvane_rs {\n\nnamespace {\n\n"
                "// Interval m covers t P in [m, m + 1): its quintic in u = t P - m.\n"
                "const double kIntervals[%d][6] = {\n", half + 1);
    for (int m = 0; m <= half; ++m) {
        double c[6];
        interval(h, m, c);
        std::printf("    {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g},\n", c[0], c[1], c[2], c[3],
                    c[4], c[5]);
    }
    std::printf("};\n\n}  // namespace\n\n"
                "// %d taps at %d points per frame, as designed (amplitudes): within %.3g of\n"
                "// unity to %g of a frame and %.3g to %g, below %.3g from %g, falling as f^-%g.\n"
                "extern const prototype kDefaultPrototype = {%d, %d, kIntervals};\n"
                "static_assert(kQuality[4].designed_taps == %d, \"the default level names these taps\");\n\n"
                "}  // namespace korvane_rs\n",
                s.taps, s.points, worst * s.tight_tol, s.tight_edge, worst * s.pass_tol, s.pass_edge,
                worst * s.stop_tol, s.stop_edge, s.stop_fall, s.taps, s.points, s.taps);
}

// The response of the 2:1 row as the converter holds it (float), on a grid 16
// times the design's: the worst deviation up to the pass edge (dB) and within
// the tight band (amplitude), and the least attenuation from the stop edge (dB).
struct halving_check {
    double pass_db, tight, stop_db;
};

halving_check check_halving(const std::vector<float>& row, const goal& s) {
    halving_check c{0, 0, 1e9};
    const int n = 256 * s.taps;
    const double centre = (row.size() - 1) / 2.0;
    for (int i = 0; i <= n; ++i) {
        const double f = double(i) / n;  // cycles per output frame, to its sampling rate
        std::complex<double> sum = 0;
        for (size_t k = 0; k < row.size(); ++k)
            sum += double(row[k]) * std::polar(1.0, -kPi * f * (double(k) - centre));
        const double m = std::abs(sum);
        if (f <= s.pass_edge) c.pass_db = std::max(c.pass_db, std::abs(20 * std::log10(m)));
        if (f <= s.tight_edge) c.tight = std::max(c.tight, std::abs(m - 1));
        if (f >= s.stop_edge) c.stop_db = std::min(c.stop_db, -20 * std::log10(m));
    }
    return c;
}

// The 2:1 row: the points between the zero ends, summed to one, oldest first as
// the whole step reads it.
void write_halving(const std::vector<double>& h, const goal& s) {
    std::vector<float> row(h.size() - 2);
    double sum = 0;
    for (size_t i = 1; i + 1 < h.size(); ++i) sum += h[i];
    for (size_t i = 1; i + 1 < h.size(); ++i) row[i - 1] = float(h[i] / sum);
    const halving_check c = check_halving(row, s);
    std::fprintf(stderr, "as float: passband %.5f dB, to %g within %.3g, stopband %.2f dB\n",
                 c.pass_db, s.tight_edge, c.tight, c.stop_db);
    std::printf("// Written by resampler/gen/prototype_design.cpp (halving); do not edit.\n"
                "#include \"resampler/halving.h\"\n#include \"resampler/quality.h\"\n\n"
                "namespace korvane_rs {\n\n"
                "// %zu taps at twice the output rate, as float (the response in cycles per\n"
                "// output frame): within %.4f dB of unity to %g and %.3g to %g, at least\n"
                "// %.1f dB down from %g.\n"
                "extern const float kHalvingRow[kHalvingTaps] = {\n",
                row.size(), c.pass_db, s.pass_edge, c.tight, s.tight_edge, c.stop_db, s.stop_edge);
    for (size_t i = 0; i < row.size(); i += 4) {
        std::printf("   ");
        for (size_t k = i; k < std::min(row.size(), i + 4); ++k) std::printf(" %.9gf,", row[k]);
        std::printf("\n");
    }
    std::printf("};\n"
                "static_assert(kHalvingTaps == 2 * kQuality[4].last_taps - 1, "
                "\"the default level names these taps\");\n\n"
                "}  // namespace korvane_rs\n");
}

}  // namespace

int main(int argc, char** argv) {
    const bool halving = argc > 1 && std::string(argv[1]) == "halving";
    if (halving) {
        --argc;
        ++argv;
    }
    // The 2:1 row is summed to one as written, which moves its whole passband by
    // its error at DC: that one stays within the tight band's tolerance.
    goal s = halving ? goal{96, 2, 0.45, 0.5, 0.0021, 2.5e-6, 30, 0, 0.13, 5e-6, 1e-6}
                     : goal{96, 16, 0.45, 0.5, 0.0021, 2.5e-6, 30, 2, 0.13, 5e-6};
    if (argc > 1) s.taps = std::atoi(argv[1]);
    if (argc > 2) s.points = std::atoi(argv[2]);
    if (argc > 3) s.pass_tol = std::atof(argv[3]);
    if (argc > 4) s.stop_tol = std::atof(argv[4]);
    if (argc > 5) s.iterations = std::atoi(argv[5]);
    if (argc > 6) s.stop_fall = std::atof(argv[6]);
    if (argc > 7) s.tight_edge = std::atof(argv[7]);
    if (argc > 8) s.tight_tol = std::atof(argv[8]);
    grid g = make_grid(s);
    const int unknowns = s.taps * s.points / 2;  // a_0..a_{NP/2-1}: the ends are zero
    std::vector<double> a;
    double worst_pass = 0, worst_stop = 0;
    for (int it = 0; it <= s.iterations; ++it) {
        a = solve(g, unknowns, s.points);
        const std::vector<double> r = response(a, g, s.points);
        reweight(g, r, worst_pass, worst_stop);
        std::fprintf(stderr, "iteration %d: pass %.4f stop %.4f of tolerance\n", it, worst_pass,
                     worst_stop);
    }
    const std::vector<double> h = samples(a, s);
    if (halving)
        write_halving(h, s);
    else
        write_table(h, s, std::max(worst_pass, worst_stop));
    return 0;
}
