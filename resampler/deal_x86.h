// Which groups of a whole step's input the x86 kernels deal into their phase
// streams themselves (phase_streams.h): mono int16 in steps of 2 (a half-band
// step's input) and mono float in steps of 3 (a 2 / 3 step's), where the generic
// split goes through more shuffles. Each kernel file deals them its own way.
#pragma once

#include <type_traits>

namespace korvane_rs {
namespace {

// The x86 lanes take their `deals` from here; each defines its own `deal`.
struct deals_x86 {
    template <unsigned D, unsigned C, class In>
    static constexpr bool deals() noexcept {
        return C == 1 && (std::is_same<In, float>::value ? D == 3 : D == 2);
    }
};

}  // namespace
}  // namespace korvane_rs
