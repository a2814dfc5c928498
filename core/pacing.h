// When a card cannot be used, reads and writes still take as long as their audio
// would, so the service keeps its pace.
#pragma once

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

// bytes x 1,000,000 / frame_size / rate microseconds. The product is formed in
// 64 bits: in a 32-bit size_t it overflows from 4,295 bytes on, the 4,480-byte
// capture chunk of 48000 Hz stereo among them.
inline uint64_t audio_us(size_t bytes, size_t frame_size, uint32_t rate) {
    return static_cast<uint64_t>(bytes) * 1000000u / frame_size / rate;
}

inline void pace_sleep(uint64_t us) { usleep(static_cast<useconds_t>(us > UINT_MAX ? UINT_MAX : us)); }

// Sleeps for the audio's length.
inline void pace_failed_io(size_t bytes, size_t frame_size, uint32_t rate) {
    pace_sleep(audio_us(bytes, frame_size, rate));
}

// Where a paced call starts: the monotonic clock in microseconds.
inline uint64_t pace_clock_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

// What a failed call sleeps so that a run of them keeps the audio's pace:
// *until_us (0 at first; the caller's, under its lock) is where the previous
// call's audio ended; a call that follows within four audio lengths goes on
// from there, a later one (the service paused) from started_us. A call whose
// own work (the converter, on a slow CPU) or a late wake-up took part of that
// length sleeps only the rest; never longer than its audio.
inline uint64_t pace_rest_us(uint64_t started_us, uint64_t* until_us, size_t bytes,
                             size_t frame_size, uint32_t rate) {
    const uint64_t us = audio_us(bytes, frame_size, rate);
    const bool follows = *until_us != 0 && started_us < *until_us + 4 * us;
    const uint64_t end = (follows ? *until_us : started_us) + us;
    *until_us = end;
    const uint64_t now = pace_clock_us();
    return end <= now ? 0 : end - now > us ? us : end - now;
}
