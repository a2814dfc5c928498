// Where the six PCM entry points lead. By default they lead to the simulated
// card; a tool may send them to another backend (a real card) instead, for the
// whole process. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/pcm.h"

namespace host {

// The PCM library's six entry points, with the platform's contracts: open
// always yields a handle (null only without memory), and the others accept a
// failed one.
struct pcm_backend {
    pcm* (*open)(unsigned card, unsigned device, unsigned flags, pcm_config* config);
    int (*is_ready)(pcm* p);
    const char* (*get_error)(pcm* p);
    int (*write)(pcm* p, const void* data, unsigned count);
    int (*read)(pcm* p, void* data, unsigned count);
    int (*close)(pcm* p);
};

// Set it before the first pcm_open and keep it until the last pcm_close: a
// handle belongs to the backend that made it. nullptr: the simulated card.
// backend must outlive its use.
void pcm_use_backend(const pcm_backend* backend);
const pcm_backend* pcm_backend_in_use() noexcept;

// The simulated card's buffer, in place of the period size and count the opener
// asks for (as a card that grants other periods than those asked for); either 0
// goes back to the opener's. Affects handles opened from now on.
void pcm_card_periods(uint32_t period_size, uint32_t period_count);
// The frames of buffer a simulated card opened with config holds.
uint64_t pcm_card_buffer_frames(const pcm_config& config) noexcept;

// Running totals of the simulated card since pcm_reset, cheap enough to read
// after every write: the samples that reached it over every playback handle,
// and the frames it handed out over every capture handle.
uint64_t pcm_samples_played();
uint64_t pcm_frames_captured();

}  // namespace host
