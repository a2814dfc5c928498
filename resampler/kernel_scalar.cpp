#include "resampler/convert_loop.h"
#include "resampler/decimate_loop.h"
#include "resampler/kernel_entry.h"

namespace korvane_rs {

namespace {

// The reference makes only the rational loop's pairs and the whole steps down.
constexpr abilities kCan = {/*fused=*/false, /*spread=*/false, /*whole_entries=*/false,
                            /*octets=*/false, /*shifted_windows=*/false,
                            /*takes_frames=*/false,
                            /*moving_loads=*/false, /*deals_groups=*/false,
                            /*split_narrow=*/false,
                            /*blend_steps=*/false, /*gives_frames=*/false,
                            /*rows_ahead=*/false};

// Eight running sums, added pairwise at the end: the order an eight-lane vector
// kernel adds in, so a vector kernel can match this one exactly.
struct dot_scalar {
    static constexpr const abilities& can = kCan;
    static constexpr bool kHalfSteps = false;  // its lanes take whole runs of kTapAlign
    static float coef(const float* h, size_t i, size_t) noexcept { return h[i]; }
    static float coef(const blended_row& h, size_t i, size_t) noexcept {
        return h.a[i] + h.f * (h.a[h.next + i] - h.a[i]);
    }
    template <class Row>
    static float dot(const float* x, const Row& h, size_t n) noexcept {
        float lane[kTapAlign] = {};
        for (size_t i = 0; i < n; i += kTapAlign)
            for (size_t k = 0; k < kTapAlign; ++k) lane[k] += x[i + k] * coef(h, i + k, n);
        for (size_t width = kTapAlign / 2; width > 0; width /= 2)
            for (size_t k = 0; k < width; ++k) lane[k] += lane[k + width];
        return lane[0];
    }
    template <class Row>
    static void dot_pair(const float* x0, const Row& h0, const float* x1, const Row& h1,
                         size_t n, float* y) noexcept {
        y[0] = y[2] = dot(x0, h0, n);
        y[1] = y[3] = dot(x1, h1, n);
    }
    static void dot2(const float* x0, const float* x1, const float* h, size_t n,
                     float* y) noexcept {
        dot_pair(x0, h, x1, h, n, y);
    }
    static void dot4(const float* x, size_t xs, const float* h, size_t n, float* y) noexcept {
        for (size_t k = 0; k < 4; ++k) y[k] = dot(x + k * xs, h, n);
    }
    template <class Row>
    static void dot_quad(const float* x0, const float* x1, const Row& h0, const Row& h1,
                         size_t n, size_t xs, float* y) noexcept {
        float b[4];
        dot_pair(x0, h0, x0 + xs, h0, n, y);
        dot_pair(x1, h1, x1 + xs, h1, n, b);
        y[2] = b[0];
        y[3] = b[1];
    }
    // Round to nearest, halves to even, as a vector convert does: after the clamp,
    // adding 1.5 * 2^23 pushes the fraction out of the mantissa, so the add itself
    // rounds.
    static int16_t to_int16(float v) noexcept {
        v = v < 32767.0f ? v : 32767.0f;
        v = v > -32768.0f ? v : -32768.0f;
        constexpr float kShift = 12582912.0f;
        return int16_t((v + kShift) - kShift);
    }
    static void round4(const float* y, int16_t* out) noexcept {
        for (int k = 0; k < 4; ++k) out[k] = to_int16(y[k]);
    }
};

// Eight outputs side by side, each added in its own order: the order every vector
// kernel's lanes keep.
struct lanes_scalar {
    static constexpr const abilities& can = kCan;
    static constexpr size_t kTile = 5;  // blocks a tile keeps in registers
    static constexpr size_t kHalfRun = 1;
    struct oct {
        float v[8];
    };
    static oct zero() noexcept { return oct{}; }
    static oct load(const float* p) noexcept {
        oct o;
        std::memcpy(o.v, p, sizeof o.v);
        return o;
    }
    static oct splat(float f) noexcept {
        oct o;
        for (float& v : o.v) v = f;
        return o;
    }
    static const oct& keep(const oct& v) noexcept { return v; }
    static oct add(const oct& a, const oct& b) noexcept {
        oct o;
        for (int k = 0; k < 8; ++k) o.v[k] = a.v[k] + b.v[k];
        return o;
    }
    static oct madd(const oct& s, const oct& g, const oct& x) noexcept {
        oct o;
        for (int k = 0; k < 8; ++k) o.v[k] = s.v[k] + g.v[k] * x.v[k];
        return o;
    }
    static void store(const oct& v, float* p) noexcept { std::memcpy(p, v.v, sizeof v.v); }
    static void round4(const float* y, int16_t* out) noexcept { dot_scalar::round4(y, out); }
};

}  // namespace

const kernel kKernelScalar = kernel_entry<dot_scalar, lanes_scalar>("scalar", 0);

}  // namespace korvane_rs
