#include "resampler/cascade.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace korvane_rs {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The first stage rejects a few dB beyond the row: what it lets through lands in
// the passband, where the last stage no longer helps.
constexpr double kFirstMarginDb = 6;

// The intermediate rates tried, as fractions of the input rate.
struct fraction {
    uint32_t up, down;
};
constexpr fraction kFirstSteps[] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}};

// The last stage's table must be exact: this many rows at most.
constexpr uint32_t kMaxLastRows = 512;

double kaiser_beta(double atten_db) noexcept { return 0.1102 * (atten_db - 8.7); }

size_t aligned_taps(double taps) noexcept {
    return (size_t(std::ceil(taps)) + kTapAlign - 1) / kTapAlign * kTapAlign;
}

// Flat to `pass`, `atten` dB down from `stop` (cycles per input frame): Kaiser's
// estimate of the taps, rounded up to the alignment, with the cutoff midway so
// both edges share what the rounding gave.
filter_shape first_shape(double pass, double stop, double atten) noexcept {
    const size_t taps = aligned_taps((atten - 7.95) / (2.285 * 2 * kPi * (stop - pass)));
    return {taps, (pass + stop) / 2, kaiser_beta(atten)};
}

}  // namespace

bool plan_cascade(uint32_t in_rate, uint32_t out_rate, const quality_row& row,
                  cascade_plan& plan) noexcept {
    if (row.last_taps == 0 || out_rate * 2 > in_rate) return false;
    const double fs = in_rate, fo = out_rate;
    const size_t single = shape_for(row, out_rate, in_rate).taps;
    const double delay_budget = row.taps / 2.0 / fo;  // a single stage's, in seconds
    double best = double(single);
    bool found = false;
    for (const fraction& f : kFirstSteps) {
        const double fi = fs * f.up / f.down;
        const uint64_t num = uint64_t(out_rate) * f.down, den = uint64_t(in_rate) * f.up;
        const uint64_t g = std::gcd(num, den);
        if (fi < 1.2 * fo || num / g > kMaxLastRows) continue;
        const double pass = row.pass_edge * fo / 2 / fs;
        const double stop = std::min(fi - fo / 2, fs / 2) / fs;
        const filter_shape first = first_shape(pass, stop, row.stop_db + kFirstMarginDb);
        const size_t last_taps = aligned_taps(row.last_taps * fi / fo);
        const filter_shape last = {last_taps, row.last_cutoff * fo / 2 / fi, row.last_beta};
        const double delay = first.taps / 2.0 / fs + last_taps / 2.0 / fi;
        const double cost = double(first.taps) * fi / fo + double(last_taps);
        if (delay > delay_budget * (1 + 1e-9) || cost >= best) continue;
        best = cost;
        found = true;
        plan.first = {f.up, f.down, first};
        plan.last = {uint32_t(num / g), uint32_t(den / g), last};
        plan.delay_frames = delay * fs;
    }
    return found;
}

void cascade_block(converter& c, const int16_t* in, size_t& in_frames, int16_t* out,
                   size_t& out_frames) noexcept {
    const cascade& s = *c.chain;
    converter& last = *s.last;
    const size_t avail = in_frames, room = out_frames;
    size_t used = 0, made = 0;
    while (made < room) {
        // Only what the last stage needs is made, so it takes all of it and the
        // first stage only the input the room needs.
        size_t between = std::min(input_needed(last, room - made), kBetweenFrames);
        size_t taken = avail - used;
        if (between > 0)
            s.first_run(c, in + used * c.channels, taken, s.between, between);
        else
            taken = 0;
        used += taken;
        size_t now = room - made;
        s.last_run(last, s.between, between, out + made * c.channels, now);
        made += now;
        if (now == 0) break;  // the input ran out
    }
    in_frames = used;
    out_frames = made;
}

}  // namespace korvane_rs
