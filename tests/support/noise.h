#pragma once

#include <cstdint>

// Deterministic noise in [-1, 1): the same stream on every target, so a test's
// figures repeat under the emulator too.
struct lcg {
    uint32_t state = 12345;
    double next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1 << 23) - 1;
    }
};
