// Plans a conversion and builds its one block: which loop runs it, its tables
// laid out as that loop reads them, its history, and the delay it states.

#include "resampler/make_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>

#include "resampler/cascade.h"
#include "resampler/convert.h"
#include "resampler/decimate.h"
#include "resampler/design.h"
#include "resampler/halving.h"
#include "resampler/spread.h"
#include "resampler/table_rows.h"

namespace korvane_rs {

namespace {

// The tables start on a cache line, which is also every vector width's alignment.
constexpr size_t kTableAlign = 64;

size_t align_up(size_t n) noexcept { return (n + kTableAlign - 1) / kTableAlign * kTableAlign; }

// Equal rates: nothing to design and no history, the block is a copy.
converter* make_copier(uint32_t channels) noexcept {
    void* block = std::calloc(1, sizeof(converter));
    if (block == nullptr) return nullptr;
    converter* c = new (block) converter{};
    c->channels = channels;
    c->up = c->down = c->phases = 1;
    c->run = copy_block;
    c->kernel_name = "copy";
    return c;
}

// A stage's table and history, in floats; both keep the next one aligned.
struct stage_sizes {
    size_t rows, coefs, history;
};

// Whether a stage's table is laid out with each run's steps to the next row beside
// it: the blended table, for a kernel that reads it so (blend_steps).
bool with_steps(const stage_plan& p, const kernel& k) noexcept {
    return k.can.blend_steps && !exact_table(p.up, p.down);
}

// Floats from one row of a stage's table to the next: its taps and the zeros of a
// padded row around them, or, laid out with its steps, the steps too.
size_t stride_for(const stage_plan& p, const kernel& k, uint32_t pad) noexcept {
    return with_steps(p, k) ? 2 * p.shape.taps : p.shape.taps + 2 * pad;
}

stage_sizes sizes_for(const stage_plan& p, uint32_t channels, const kernel& k,
                      uint32_t pad = 0) noexcept {
    const bool interpolated = !exact_table(p.up, p.down);
    // The interpolated table has row 0 again a frame on, to blend the last row with.
    const size_t rows = interpolated ? size_t(interpolated_rows(p.up, p.down)) + 1 : p.up;
    return {rows, rows * stride_for(p, k, pad),
            size_t(channels) * 2 * (p.shape.taps + kLookahead)};
}

// Padded rows (convert_loop.h) pay where several outputs in a row start their
// windows within one run of kRowPad frames, so share its loads: a single stage
// with more than one phase, whose rows are long enough that the zeros are few.
// Stereo from an exact table only: measured slower on mono (the AVX2 kernel
// makes its second window from the first's vectors instead, and runs going up,
// mono or stereo, as spread blocks) and on the blended table (two rows' zeros).
// An output's offset is its start modulo kRowPad, alike in both laps of the ring.
static_assert(kLookahead % kRowPad == 0 && kTapAlign % kRowPad == 0,
              "the ring must be a whole number of kRowPad runs");
uint32_t pad_for(const stage_plan& p, uint32_t channels) noexcept {
    const bool pays = channels == 2 && exact_table(p.up, p.down) && p.up > 1 && p.shape.taps >= 4 * kRowPad;
    return pays ? 2 * kRowPad : 0;
}

// Moves each of the table's rows `pad` floats on within a stride of taps + 2 * pad,
// zeros around it; the last row first, so nothing is overwritten before it moves.
void pad_rows(float* coefs, size_t rows, size_t taps, uint32_t pad) noexcept {
    const size_t stride = taps + 2 * pad;
    for (size_t r = rows; r-- > 0;) {
        float* at = coefs + r * stride;
        std::memmove(at + pad, coefs + r * taps, taps * sizeof(float));
        std::fill(at, at + pad, 0.0f);
        std::fill(at + pad + taps, at + stride, 0.0f);
    }
}

// Designs one stage's table into `coefs` (a 2:1 last stage of a
// cascade has no beta: the caller designs it) and sets its record, running `k`'s
// single-stage block; the caller fills in the delay.
void setup_stage(converter& c, const stage_plan& p, uint32_t channels, const kernel& k,
                 float* coefs, uint32_t pad = 0) noexcept {
    const stage_sizes z = sizes_for(p, channels, k, pad);
    const bool interpolated = !exact_table(p.up, p.down);
    const uint32_t phases = interpolated ? uint32_t(z.rows - 1) : p.up;
    const size_t stride = stride_for(p, k, pad);
    if (p.shape.beta > 0 || p.shape.designed != nullptr) {
        // Rows laid out with their steps are designed packed into the table's
        // second half, then laid out from there.
        const bool steps = with_steps(p, k);
        float* rows = steps ? coefs + z.rows * p.shape.taps : coefs;
        build_table(p.shape, uint32_t(z.rows), phases, rows);
        if (pad != 0) pad_rows(coefs, z.rows, p.shape.taps, pad);
        if (steps) k.lay_steps(coefs, z.rows, p.shape.taps);
    }
    c.channels = channels;
    c.up = p.up;
    c.down = p.down;
    c.phases = phases;
    c.step_whole = p.down / p.up;
    c.step_part = p.down % p.up;
    c.row_scale = double(phases) / p.up;
    c.taps = p.shape.taps;
    c.pad = pad;
    c.stride = stride;
    c.coefs = coefs;
    c.history = coefs + z.coefs;
    c.ring = p.shape.taps + kLookahead;
    c.run = k.blocks[channels - 1][interpolated ? 1 : 0];
    c.kernel_name = k.name;
}

// One block: the record, then the table and the history on aligned offsets.
void* allocate(size_t records, size_t floats) noexcept {
    return std::calloc(1, records + kTableAlign + floats * sizeof(float));
}

float* floats_after(void* block, size_t records) noexcept {
    return reinterpret_cast<float*>(align_up(reinterpret_cast<uintptr_t>(block) + records));
}

// A whole step down's plan, then its streams; the plan's space in floats keeps the
// streams aligned.
size_t plan_floats(size_t taps) noexcept {
    return align_up(decimation_bytes(taps)) / sizeof(float);
}

size_t whole_floats(size_t taps, uint32_t down, uint32_t channels) noexcept {
    return plan_floats(taps) + channels * decimation_history(taps, down);
}

// The record of a whole step down on `plan`, its streams at `streams`.
void set_whole(converter& c, const decimation& plan, float* streams, size_t taps, uint32_t down,
               uint32_t channels, const kernel& k) noexcept {
    c.channels = channels;
    c.up = c.phases = 1;
    c.down = c.step_whole = down;
    c.step_part = 0;
    c.row_scale = 1;
    c.taps = taps;
    c.history = streams;
    c.ring = down * plan.stride / 2;  // what clearing the history takes
    c.whole = &plan;
    c.run = k.whole[channels - 1];
    c.kernel_name = k.name;
}

// The same whose plan `mem` holds, its streams after it.
void set_whole(converter& c, size_t taps, uint32_t down, uint32_t channels, const kernel& k,
               float* mem) noexcept {
    set_whole(c, *reinterpret_cast<const decimation*>(mem), mem + plan_floats(taps), taps, down,
              channels, k);
}

// Sets a whole step down on `row` (symmetric about `sum` / 2) into `mem`, as
// whole_floats sized it; the row may lie in the streams' part, which create
// clears afterwards.
void setup_whole(converter& c, const float* row, size_t taps, size_t sum, uint32_t down,
                 uint32_t channels, const kernel& k, float* mem) noexcept {
    plan_decimation(row, taps, sum, down, *reinterpret_cast<decimation*>(mem));
    set_whole(c, taps, down, channels, k, mem);
}

// A whole step down on a windowed sinc's one row, designed into the streams' space.
void setup_whole_sinc(converter& c, const stage_plan& p, uint32_t channels, const kernel& k,
                      float* mem) noexcept {
    const size_t taps = p.shape.taps;
    float* row = mem + plan_floats(taps);
    build_table(p.shape, 1, 1, row);
    // The row's last tap sits on the window's edge, where the prototype is 0.
    setup_whole(c, row, taps, taps - 2, p.down, channels, k, mem);
}

// A half-band step's row, designed into the streams' space.
void setup_half_band(converter& c, const stage_plan& p, uint32_t channels, const kernel& k,
                     float* mem) noexcept {
    float* row = mem + plan_floats(kHalfBandTaps);
    build_table(p.shape, 1, 1, row);
    plan_half_band(row, *reinterpret_cast<decimation*>(mem));
    set_whole(c, kHalfBandTaps, p.down, channels, k, mem);
}

// A 2 / 3 step's two rows share one window, a frame longer than a row: the even
// outputs' row (phase 0, about its tap taps / 2 - 1) from its start, the odd
// outputs' (phase 1/2, about taps / 2 - 1/2) a frame on, since it lies a frame and
// a half later. Both plans, then the streams.
size_t two_rows_window(size_t taps) noexcept { return taps + 1; }

size_t two_rows_floats(size_t taps, uint32_t channels) noexcept {
    const size_t window = two_rows_window(taps);
    return 2 * plan_floats(window) + channels * decimation_history(window, 3);
}

// Sets a 2 / 3 step (decimate_loop.h's run_two) into `mem`, as two_rows_floats
// sized it; the rows are designed in the streams' part, which create clears.
void setup_two_rows(converter& c, const stage_plan& p, uint32_t channels, const kernel& k,
                    float* mem) noexcept {
    const size_t taps = p.shape.taps, window = two_rows_window(taps);
    decimation* even = reinterpret_cast<decimation*>(mem);
    decimation* odd = reinterpret_cast<decimation*>(mem + plan_floats(window));
    float* rows = mem + 2 * plan_floats(window);
    build_table(p.shape, 2, 2, rows);
    plan_decimation(rows, window, taps - 2, 3, *even);
    plan_decimation(rows + taps, window, taps - 1, 3, *odd, 1);
    // A whole step of 3 on the even row, its outputs advancing by 3 / 2.
    set_whole(c, *even, rows, taps, 3, channels, k);
    c.up = c.phases = 2;
    c.step_whole = c.step_part = 1;
    c.odd = odd;
}

// Going up on an exact table, with a kernel that makes it in spread blocks
// (spread.h): the rows are designed apart, then laid into the blocks.
converter* make_spread(const stage_plan& p, uint32_t channels, const kernel& k) noexcept {
    const size_t taps = p.shape.taps;
    const spread_shape shape = spread_shape_for(p.up, p.down, taps, k.can.whole_entries);
    const size_t lanes = shape.blocks * shape.block_floats;
    const size_t starts = align_up((shape.period + 1) * sizeof(uint32_t)) / sizeof(float);
    const stage_sizes z = sizes_for(p, channels, k);
    float* rows = static_cast<float*>(std::malloc(z.coefs * sizeof(float)));
    void* block = rows != nullptr ? allocate(sizeof(converter), lanes + starts + z.history)
                                  : nullptr;
    if (block == nullptr) {
        std::free(rows);
        return nullptr;
    }
    converter* c = new (block) converter{};
    float* mem = floats_after(block, sizeof(converter));
    setup_stage(*c, p, channels, k, rows);
    uint32_t* at = reinterpret_cast<uint32_t*>(mem + lanes);
    spread_rows(rows, p.up, p.down, taps, shape, mem, at);
    std::free(rows);
    c->coefs = mem;
    c->lane_starts = at;
    c->lane_head = shape.head;
    c->lane_both = shape.both;
    c->lane_tail = shape.tail;
    c->lane_floats = shape.block_floats;
    c->lane_period = shape.period;
    c->history = mem + lanes + starts;
    c->run = k.spread[channels - 1];
    return c;
}

converter* make_filter(uint32_t in_rate, uint32_t up, uint32_t down, uint32_t channels,
                       const quality_row& row, const kernel& k) noexcept {
    const stage_plan p = {up, down, shape_for(row, up, down)};
    if (up == 1 && down <= kMaxWholeStep) {
        const size_t taps = p.shape.taps;
        void* block = allocate(sizeof(converter), whole_floats(taps, down, channels));
        if (block == nullptr) return nullptr;
        converter* c = new (block) converter{};
        setup_whole_sinc(*c, p, channels, k, floats_after(block, sizeof(converter)));
        c->delay_ns = int32_t(std::llround(double(taps) * 5e8 / in_rate));
        return c;
    }
    converter* c = nullptr;
    if (k.can.spread && spreads(up, down) && exact_table(up, down)) {
        c = make_spread(p, channels, k);
    } else {
        const uint32_t pad = pad_for(p, channels);
        const stage_sizes z = sizes_for(p, channels, k, pad);
        void* block = allocate(sizeof(converter), z.coefs + z.history);
        if (block != nullptr) {
            c = new (block) converter{};
            setup_stage(*c, p, channels, k, floats_after(block, sizeof(converter)), pad);
        }
    }
    if (c == nullptr) return nullptr;
    // The prototype is symmetric about taps / 2 input frames.
    c->delay_ns = int32_t(std::llround(double(p.shape.taps) * 5e8 / in_rate));
    return c;
}

// The first stage is the record the handle points at; the last stage's record and
// the cascade follow it, then both tables and histories and the frames between.
converter* make_cascade(uint32_t in_rate, uint32_t channels, const cascade_plan& plan,
                        const kernel& k) noexcept {
    constexpr size_t records = 2 * sizeof(converter) + sizeof(cascade);
    // A whole first step is a step down on its one row, like a single stage's.
    const bool whole_first = plan.first.up == 1 && plan.first.down <= kMaxWholeFirst;
    const stage_sizes a = sizes_for(plan.first, channels, k);
    const size_t first = whole_first
                             ? whole_floats(plan.first.shape.taps, plan.first.down, channels)
                             : a.coefs + a.history;
    const size_t last_taps = plan.last_taps;
    const size_t later = plan.thirds ? two_rows_floats(last_taps, channels)
                                     : whole_floats(last_taps, 2, channels);
    const size_t floats = first + later + kBetweenFrames * channels;
    void* block = allocate(records, floats);
    if (block == nullptr) return nullptr;
    converter* c = new (block) converter{};
    converter* last = new (c + 1) converter{};
    cascade* chain = new (last + 1) cascade{};
    float* mem = floats_after(block, records);
    if (plan.thirds)
        setup_half_band(*c, plan.first, channels, k, mem);
    else if (whole_first)
        setup_whole_sinc(*c, plan.first, channels, k, mem);
    else
        setup_stage(*c, plan.first, channels, k, mem);
    // The 2:1 last stage's row is the one designed offline, symmetric about its
    // middle tap.
    static_assert(kHalvingTaps % 2 == 1, "an odd count has a middle tap");
    if (plan.thirds)
        setup_two_rows(*last, plan.last, channels, k, mem + first);
    else
        setup_whole(*last, kHalvingRow, last_taps, last_taps - 1, 2, channels, k, mem + first);
    chain->last = last;
    chain->first_run = plan.thirds  ? k.half_band_first[channels - 1]
                       : whole_first ? k.whole_first[channels - 1]
                                     : k.first[channels - 1];
    chain->last_run = plan.thirds ? k.two_rows_last[channels - 1] : k.whole_last[channels - 1];
    chain->between = mem + floats - kBetweenFrames * channels;
    c->chain = chain;
    c->run = cascade_block;
    c->delay_ns = int32_t(std::llround(plan.delay_frames * 1e9 / in_rate));
    return c;
}

}  // namespace

converter* make_converter(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                          const quality_row& row, const kernel& k) noexcept {
    const uint32_t g = std::gcd(in_rate, out_rate);
    const uint32_t up = out_rate / g, down = in_rate / g;
    if (up == down) return make_copier(channels);
    cascade_plan plan;
    if (plan_cascade(in_rate, out_rate, row, plan)) return make_cascade(in_rate, channels, plan, k);
    return make_filter(in_rate, up, down, channels, row, k);
}

}  // namespace korvane_rs
