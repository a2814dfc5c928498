// Two stages for a large step down: a short first stage to twice the output rate,
// whose stopband only has to keep aliases out of the final passband, then the
// sharp last stage, a 2:1 step (halving.h). A step down by 3 goes the other way
// round: a half-band 2:1 step first, then 2 / 3 on the level's rows, whose two
// phases are both symmetric rows. The samples between stay float.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resampler/converter.h"
#include "resampler/design.h"
#include "resampler/quality.h"

namespace korvane_rs {

// One stage: out/in = up/down reduced, and its prototype.
struct stage_plan {
    uint32_t up, down;
    filter_shape shape;
};

// Both stages, and the whole delay in input frames.
struct cascade_plan {
    stage_plan first;
    size_t last_taps;  // the 2:1 stage's, at twice the output rate
    // A step down by 3: `first` the half-band step, `last` the 2 / 3 step.
    bool thirds;
    stage_plan last;
    double delay_frames;
};

// The cascade for in_rate -> out_rate at `row`: for a step down by 3, or by 4 or
// more, at a level with a last stage, within the single stage's delay; false
// otherwise.
bool plan_cascade(uint32_t in_rate, uint32_t out_rate, const quality_row& row,
                  cascade_plan& plan) noexcept;

// Lives in the converter's block after its record: the first stage is the record
// itself, the last stage follows, and the float frames between them.
struct cascade {
    converter* last;
    first_stage_fn first_run;
    last_stage_fn last_run;
    float* between;         // room for kBetweenFrames frames
};

// Intermediate frames made per round: enough that the rounds' overhead is small.
constexpr size_t kBetweenFrames = 512;

// The block function of a cascade: as a single stage's, through both.
void cascade_block(converter& c, const int16_t* in, size_t& in_frames, int16_t* out,
                   size_t& out_frames) noexcept;

}  // namespace korvane_rs
