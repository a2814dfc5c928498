#include "resampler/cascade.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "resampler/decimate.h"
#include "resampler/design.h"
#include "resampler/halving.h"
#include "resampler/table_rows.h"

namespace korvane_rs {

namespace {

// The first stage rejects a few dB beyond the row: what it lets through lands in
// the passband, where the last stage no longer helps.
constexpr double kFirstMarginDb = 6;

size_t aligned_taps(double taps, size_t align) noexcept {
    return (size_t(std::ceil(taps)) + align - 1) / align * align;
}

// Down by 3. After the half-band step, at 1.5 times the output rate, what lay
// above the output rate has landed below the output's Nyquist, so that is where
// the half-band's stopband begins; mirrored about a quarter of the input rate,
// its passband then reaches half the output rate, beyond the row's edge. The 2 / 3
// step's rows are the level's prototype, sharp at the output's Nyquist, at
// phases 0 and 1/2: both symmetric, so each output is a whole step of 3 on pairs
// of frames, on half the taps a single stage needs at the input rate.
bool plan_thirds(const quality_row& row, cascade_plan& plan) noexcept {
    const double stop = 1.0 / 3, transition = 2 * stop - 0.5;
    const double atten = row.stop_db + kFirstMarginDb;
    // The half-band loop is written for its one length (decimate.h).
    if (kaiser_frames(atten, transition) > kHalfBandTaps) return false;
    const size_t taps = kHalfBandTaps;
    plan.first = {1, 2, {taps, 0.25, kaiser_beta(atten)}};
    plan.last = {2, 3, shape_for(row, 2, 3)};
    plan.thirds = true;
    plan.last_taps = plan.last.shape.taps;
    plan.delay_frames = taps / 2.0 + plan.last.shape.taps / 2.0 * 2;
    return plan.delay_frames <= row.taps / 2.0 * 3;
}

}  // namespace

bool plan_cascade(uint32_t in_rate, uint32_t out_rate, const quality_row& row,
                  cascade_plan& plan) noexcept {
    if (row.last_taps == 0) return false;
    plan.thirds = false;
    if (uint64_t(in_rate) == 3 * uint64_t(out_rate)) return plan_thirds(row, plan);
    // Below a step of 4 this first stage's bookkeeping per frame outweighs the
    // taps it saves.
    if (uint64_t(in_rate) < 4 * uint64_t(out_rate)) return false;
    const uint32_t g = std::gcd(2 * out_rate, in_rate);
    const uint32_t up = 2 * out_rate / g, down = in_rate / g;
    // The first stage runs by the exact loops only: a ratio whose table would be
    // interpolated goes to the single stage, which runs either.
    if (!exact_table(up, down)) return false;
    const double fs = in_rate, fo = out_rate;
    // Flat to the row's edge, and nothing that would land below the output's
    // Nyquist after the 2:1 step: from 1.5 times the output rate.
    const double pass = row.pass_edge * fo / 2 / fs, stop = 1.5 * fo / fs;
    const double atten = row.stop_db + kFirstMarginDb;
    // A whole step reads its row pair by pair, so only the rational loop's row
    // needs the vector kernels' multiple of taps.
    const size_t align = up == 1 && down <= kMaxWholeFirst ? 2 : kTapAlign;
    const size_t taps = aligned_taps(kaiser_frames(atten, stop - pass), align);
    // Both stages are symmetric: the first about half its window (its first tap
    // is the prototype's zero at the window's edge), the last about its middle tap.
    const size_t last_taps = kHalvingTaps;
    plan.delay_frames = taps / 2.0 + (last_taps - 1) / 2.0 * fs / (2 * fo);
    if (plan.delay_frames > row.taps / 2.0 / fo * fs) return false;
    // Kaiser's estimate rounded up, with the cutoff midway so both edges share
    // what the rounding gave.
    plan.first = {up, down, {taps, (pass + stop) / 2, kaiser_beta(atten)}};
    plan.last_taps = last_taps;
    return true;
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
