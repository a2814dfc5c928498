#include "resampler/design.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace korvane_rs {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rows are designed a little beyond their stated attenuation: Kaiser's formulas
// for beta and the transition width are fits, good to about a dB.
constexpr double kStopMarginDb = 1.0;

// Two taps at a time: plain SSE2 on x86-64, a pair of scalar operations elsewhere.
using pair_d = double __attribute__((vector_size(16)));

// I0(2 sqrt(q)) = sum q^k / (k!)^2, the Kaiser window's Bessel function as a
// polynomial in q = (beta sqrt(1 - x^2) / 2)^2: no square root, no division.
// Padded with zero terms at the top to whole steps of four, which Horner's rule
// passes through exactly.
constexpr int kMaxTerms = 44;
struct bessel_series {
    pair_d coef[kMaxTerms];  // 1 / (k!)^2 in both lanes, zeros above `terms`
    int terms;               // a multiple of 4, enough for the table's largest q
};

// The terms needed for relative error below 1e-10 at q <= q_max (the terms are
// positive, so the largest q is the worst): the window is stored in float, whose
// own rounding is 6e-8.
bessel_series series_for(double q_max) noexcept {
    bessel_series s{};
    double c = 1, sum = 0, power = 1;
    int k = 0;
    for (; k < kMaxTerms - 4; ++k) {
        s.coef[k] = pair_d{c, c};
        sum += c * power;
        if (k > 0 && c * power < 1e-10 * sum) break;
        c /= double(k + 1) * (k + 1);
        power *= q_max;
    }
    s.terms = (k + 4) / 4 * 4;
    return s;
}

// Steps of four terms: a constant count unrolls the whole evaluation.
template <int Steps>
pair_d horner(const bessel_series& s, pair_d q) noexcept {
    pair_d acc = {0, 0};
#pragma GCC unroll 44
    for (int k = 4 * Steps - 1; k >= 0; --k) acc = acc * q + s.coef[k];
    return acc;
}

// Row r's prototype values (unnormalised) and their sum. Tap i sits at lag
// tau = (n - 1 - i) + frac; along the row the sinc's sine turns by a fixed angle
// per tap, so it is rotated rather than computed, two taps at a time.
template <int Steps>
double design_row(const filter_shape& shape, const bessel_series& bessel, double inv_i0_beta,
                  double frac, float* row) noexcept {
    const size_t n = shape.taps;
    const double half = n / 2.0, q_scale = shape.beta * shape.beta / 4;
    const double omega = 2 * kPi * shape.cutoff;  // the sinc's angle per frame of lag
    // Lanes hold taps i and i + 1, whose lags are one frame apart.
    const pair_d lag0 = {double(n - 1) + frac - half, double(n - 2) + frac - half};
    const pair_d sin0 = {std::sin(omega * lag0[0]), std::sin(omega * lag0[1])};
    const pair_d cos0 = {std::cos(omega * lag0[0]), std::cos(omega * lag0[1])};
    const double turn_sin = std::sin(2 * omega), turn_cos = std::cos(2 * omega);
    pair_d s = sin0, c = cos0, lag = lag0, sum = {0, 0};
    const pair_d zero = {0, 0}, one = {1, 1};
    for (size_t i = 0; i < n; i += 2) {
        const pair_d x = lag / half;
        const pair_d u = one - x * x;
        const pair_d window = horner<Steps>(bessel, u * q_scale) * inv_i0_beta;
        const pair_d angle = omega * lag;
        // sin(pi a) / (pi a) with a = 2 cutoff lag; at lag 0 exactly, 1.
        const pair_d sinc = angle == zero ? one : s / angle;
        const pair_d v = u > zero ? 2 * shape.cutoff * sinc * window : zero;
        row[i] = float(v[0]);
        row[i + 1] = float(v[1]);
        sum += v;
        // Two frames less lag: turn the sine back by 2 omega.
        const pair_d s_next = s * turn_cos - c * turn_sin;
        c = c * turn_cos + s * turn_sin;
        s = s_next;
        lag -= 2;
    }
    return sum[0] + sum[1];
}

using row_fn = double (*)(const filter_shape&, const bessel_series&, double, double,
                          float*) noexcept;

// The row designer unrolled for the series' length.
template <int... Steps>
row_fn row_designer(int steps, std::integer_sequence<int, Steps...>) noexcept {
    constexpr row_fn fns[] = {design_row<Steps + 1>...};
    return fns[steps - 1];
}

using float4 = float __attribute__((vector_size(16)));

float4 load4(const float* p) noexcept {
    float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store4(float* p, float4 v) noexcept { std::memcpy(p, &v, sizeof v); }
float4 reversed(float4 v) noexcept { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }

// Both designs are symmetric about n / 2: row den - r is row r reversed, copied
// when r is past the middle; false for a row still to design.
bool mirror_row(float* coefs, size_t n, uint32_t r, uint32_t den) noexcept {
    if (2 * uint64_t(r) <= den) return false;
    float* row = coefs + size_t(r) * n;
    const float* twin = coefs + size_t(den - r) * n;
    for (size_t i = 0; i < n; i += 4) store4(row + i, reversed(load4(twin + n - 4 - i)));
    return true;
}

void normalise(float* row, size_t n, float scale) noexcept {
    for (size_t i = 0; i < n; i += 4) store4(row + i, load4(row + i) * scale);
}

// Going down the prototype's frames stretch to down / up input frames; the window
// is the span rounded up to the alignment, so none of the prototype is cut off.
filter_shape designed_shape(const prototype& p, uint32_t up, uint32_t down) noexcept {
    if (down <= up) return {p.taps, 0, 0, &p, 1};
    const uint64_t span = (uint64_t(p.taps) * down + up - 1) / up;
    const size_t taps = size_t((span + kTapAlign - 1) / kTapAlign * kTapAlign);
    return {taps, 0, 0, &p, double(up) / down};
}

// The prototype at t frames of its own, 0 outside (0, taps): by symmetry from
// the half up to the centre, one quintic per interval.
double designed_at(const prototype& p, double t) noexcept {
    const double mirrored = std::min(t, p.taps - t);
    if (!(mirrored > 0)) return 0;
    const double x = mirrored * p.points;
    const size_t m = size_t(x);
    const double u = x - double(m);
    const double* c = p.intervals[m];
    return ((((c[5] * u + c[4]) * u + c[3]) * u + c[2]) * u + c[1]) * u + c[0];
}

// Row r's prototype values and their sum, for tap i at lag (n - 1 - i) + frac.
double designed_row(const filter_shape& shape, double frac, float* row) noexcept {
    const prototype& p = *shape.designed;
    const size_t n = shape.taps;
    // Lags measured from the window's centre, in the prototype's frames.
    const double centre = p.taps / 2.0, first = (double(n - 1) + frac - n / 2.0) * shape.stretch;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double v = designed_at(p, centre + first - double(i) * shape.stretch);
        row[i] = float(v);
        sum += v;
    }
    return sum;
}

}  // namespace

double kaiser_beta(double atten_db) noexcept {
    if (atten_db > 50) return 0.1102 * (atten_db - 8.7);
    if (atten_db > 21) return 0.5842 * std::pow(atten_db - 21, 0.4) + 0.07886 * (atten_db - 21);
    return 0;
}

// frames ~= (A - 7.95) / (2.285 * transition in radians per frame).
double kaiser_transition(double atten_db, double taps) noexcept {
    return (atten_db - 7.95) / (2.285 * 2 * kPi * taps);
}

double kaiser_frames(double atten_db, double transition) noexcept {
    return kaiser_transition(atten_db, transition);
}

filter_shape shape_for(const quality_row& row, uint32_t up, uint32_t down) noexcept {
    if (row.designed_taps != 0) return designed_shape(kDefaultPrototype, up, down);
    // Going down the window spans the row's taps at the output rate. Rounding the
    // count to the alignment may shorten it by under 1%: that widens the
    // transition by as little, which the rows' passband margins absorb, and keeps
    // the delay at the row's half-taps at the lower rate.
    uint64_t taps = row.taps;
    if (down > up) {
        const uint64_t scaled = (uint64_t(row.taps) * down + up - 1) / up;
        const uint64_t below = scaled / kTapAlign * kTapAlign;
        taps = below * 100 >= scaled * 99 ? below : below + kTapAlign;
    }
    const double atten = row.stop_db + kStopMarginDb;
    const double stop_edge = down > up ? 0.5 * up / down : 0.5;
    const double transition = kaiser_transition(atten, double(taps));
    return {size_t(taps), stop_edge - transition / 2, kaiser_beta(atten)};
}

void build_table(const filter_shape& shape, uint32_t rows, uint32_t den, float* coefs) noexcept {
    const size_t n = shape.taps;
    if (shape.designed != nullptr) {
        for (uint32_t r = 0; r < rows; ++r) {
            float* row = coefs + size_t(r) * n;
            if (mirror_row(coefs, n, r, den)) continue;
            normalise(row, n, float(1 / designed_row(shape, double(r) / den, row)));
        }
        return;
    }
    const bessel_series bessel = series_for(shape.beta * shape.beta / 4);
    const double q_max = shape.beta * shape.beta / 4;
    const int steps = bessel.terms / 4;
    const row_fn design = row_designer(steps, std::make_integer_sequence<int, kMaxTerms / 4>());
    double i0_beta = 0;  // the series at q_max, the window's peak
    for (int k = bessel.terms - 1; k >= 0; --k) i0_beta = i0_beta * q_max + bessel.coef[k][0];
    const double inv_i0_beta = 1 / i0_beta;
    for (uint32_t r = 0; r < rows; ++r) {
        float* row = coefs + size_t(r) * n;
        if (mirror_row(coefs, n, r, den)) continue;
        normalise(row, n, float(1 / design(shape, bessel, inv_i0_beta, double(r) / den, row)));
    }
}

}  // namespace korvane_rs
