// A real card behind the PCM library's entry points, on ALSA's library: each
// pcm_open opens "hw:CARD,DEVICE" (or the name set here) with the opener's
// configuration, as the platform's PCM library opens the card's device. For a
// tool on a Linux host; installed with host::pcm_use_backend. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pcm_backend.h"

namespace host {

const pcm_backend* alsa_pcm_backend() noexcept;

// The PCM name opened, with "%u" for the card and then the device; the default is
// "hw:%u,%u". Any other '%' is refused at open. "" restores the default.
void alsa_pcm_name(const char* pattern);
// The buffer asked of the card in place of the opener's periods; 0 for either
// keeps the opener's.
void alsa_pcm_periods(uint32_t period_size, uint32_t period_count);

struct alsa_pcm_totals {
    uint64_t frames_played = 0;    // over every playback handle
    uint64_t frames_captured = 0;  // over every capture handle
    unsigned underruns = 0;        // playback buffers that ran dry
    unsigned overruns = 0;         // capture buffers that overflowed
    // Of frames_played, those the card had taken out of its buffer at the last
    // write, and when it first had taken any (CLOCK_MONOTONIC seconds; -1: not yet).
    uint64_t frames_taken = 0;
    double first_taken_s = -1;
    // The first write or read that found the card gone (unplugged): when, and
    // what the card had taken by the write before; the buffered rest never played.
    double gone_s = -1;
    uint64_t taken_before_gone = 0;
    uint64_t played_at_gone = 0;    // frames_played then
    uint64_t captured_at_gone = 0;  // frames_captured then
    unsigned opens = 0;  // pcm_open calls, ready or not
    unsigned ready = 0;  // of them, the ones that opened and took the configuration
    // What the card granted at the last ready open: rate, channels, format,
    // period size and count, as the opener's thresholds.
    pcm_config granted{};
    pcm_config granted_out{}, granted_in{};  // the same, of the last ready open in each direction
};
alsa_pcm_totals alsa_pcm_totals_now();
// From now on, keep the samples that reach a playback handle (interleaved): as
// 16-bit samples (each one's top 16 bits), or as the bytes written, in the
// format (platform/pcm.h's code) of the last playback handle.
void alsa_pcm_keep_played(bool on);
std::vector<int16_t> alsa_pcm_played();
std::vector<uint8_t> alsa_pcm_played_bytes(uint32_t* format);

}  // namespace host
