// When a card cannot be used, reads and writes still take as long as their audio
// would, so the service keeps its pace.
#pragma once

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

// Sleeps bytes x 1,000,000 / frame_size / rate microseconds. The product is formed
// in 64 bits: in a 32-bit size_t it overflows from 4,295 bytes on, the 4,480-byte
// capture chunk of 48000 Hz stereo among them.
inline void pace_failed_io(size_t bytes, size_t frame_size, uint32_t rate) {
    const uint64_t us = static_cast<uint64_t>(bytes) * 1000000u / frame_size / rate;
    usleep(static_cast<useconds_t>(us > UINT_MAX ? UINT_MAX : us));
}
