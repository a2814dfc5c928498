// A kernel's table of loops, written once. Each kernel file hands in its own dot
// product and lane types, which live in that file's anonymous namespace, so every
// loop named here is instantiated with that file's vector flags alone.
#pragma once

#include "resampler/convert_loop.h"
#include "resampler/decimate_loop.h"
#include "resampler/kernel.h"

namespace korvane_rs {

template <class Dot, class Lanes>
constexpr kernel kernel_entry(const char* name, uint32_t needs, bool fused,
                              block_fn spread_mono, block_fn spread_stereo) noexcept {
    return {name,
            needs,
            fused,
            {{convert_loop<Dot, 1, false>::run, convert_loop<Dot, 1, true>::run},
             {convert_loop<Dot, 2, false>::run, convert_loop<Dot, 2, true>::run}},
            lone_dot<Dot>,
            Dot::round4,
            {convert_loop<Dot, 1, false, int16_t, float>::run,
             convert_loop<Dot, 2, false, int16_t, float>::run},
            {convert_loop<Dot, 1, false, float, int16_t>::run,
             convert_loop<Dot, 2, false, float, int16_t>::run},
            {decimate_loop<Lanes, 1>::run, decimate_loop<Lanes, 2>::run},
            {decimate_loop<Lanes, 1, int16_t, float>::run,
             decimate_loop<Lanes, 2, int16_t, float>::run},
            {decimate_loop<Lanes, 1, float, int16_t>::run,
             decimate_loop<Lanes, 2, float, int16_t>::run},
            {spread_mono, spread_stereo}};
}

}  // namespace korvane_rs
