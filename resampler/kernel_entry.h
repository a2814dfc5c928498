// A kernel's table of loops, written once. Each kernel file hands in its own dot
// product and lane types, which live in that file's anonymous namespace, so every
// loop named here is instantiated with that file's vector flags alone. Both types
// carry the file's abilities as `can`.
#pragma once

#include "resampler/convert_loop.h"
#include "resampler/decimate_loop.h"
#include "resampler/kernel.h"
#include "resampler/spread_loop.h"

namespace korvane_rs {

// The spread blocks' loop where the kernel makes them: the others lack the lanes'
// steps it needs, so it is not instantiated for them.
template <class Dot, class Lanes, unsigned Channels>
constexpr block_fn spread_blocks() noexcept {
    if constexpr (Dot::can.spread)
        return spread_loop<Dot, Lanes, Channels>::run;
    else
        return nullptr;
}

// The blended table's layout with its steps where the kernel reads it so.
template <class Dot>
constexpr auto steps_layout() noexcept {
    using lay_fn = void (*)(float*, size_t, size_t) noexcept;
    if constexpr (Dot::can.blend_steps)
        return lay_fn(Dot::lay_steps);
    else
        return lay_fn(nullptr);
}

template <class Dot, class Lanes>
constexpr kernel kernel_entry(const char* name, uint32_t needs) noexcept {
    static_assert(&Dot::can == &Lanes::can, "one record of abilities per kernel");
    return {name,
            needs,
            {{convert_loop<Dot, 1, false>::run, convert_loop<Dot, 1, true>::run},
             {convert_loop<Dot, 2, false>::run, convert_loop<Dot, 2, true>::run}},
            lone_dot<Dot>,
            Dot::round4,
            {convert_loop<Dot, 1, false, int16_t, float>::run,
             convert_loop<Dot, 2, false, int16_t, float>::run},
            {decimate_loop<Lanes, 1>::run, decimate_loop<Lanes, 2>::run},
            {decimate_loop<Lanes, 1, int16_t, float>::run,
             decimate_loop<Lanes, 2, int16_t, float>::run},
            {decimate_loop<Lanes, 1, float, int16_t>::run,
             decimate_loop<Lanes, 2, float, int16_t>::run},
            {decimate_loop<Lanes, 1, int16_t, float, true>::run,
             decimate_loop<Lanes, 2, int16_t, float, true>::run},
            {decimate_loop<Lanes, 1, float, int16_t>::run_two,
             decimate_loop<Lanes, 2, float, int16_t>::run_two},
            {spread_blocks<Dot, Lanes, 1>(), spread_blocks<Dot, Lanes, 2>()},
            steps_layout<Dot>(),
            Dot::can};
}

}  // namespace korvane_rs
