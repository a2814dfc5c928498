/*
 * Keeps two process-wide settings in atomics, the chosen backend and the simulated card's buffer
 * override, so setting or reading them takes no lock. A null backend pointer and a zero override
 * both mean the default. The running totals come from the shared PCM state instead, read under its
 * mutex.
 */
#include "host/pcm_backend.h"

#include <atomic>

#include "host/card_format.h"
#include "host/export.h"
#include "host/pcm_state.h"

namespace {

// Constant-initialised: no constructor has to run before the first pcm_open.
std::atomic<const host::pcm_backend*> g_backend{nullptr};
std::atomic<uint64_t> g_card_periods{0};  // size in the low half, count in the high

}  // namespace

namespace host {

HOST_API void pcm_use_backend(const pcm_backend* backend) { g_backend.store(backend); }

const pcm_backend* pcm_backend_in_use() noexcept { return g_backend.load(); }

HOST_API void pcm_card_periods(uint32_t period_size, uint32_t period_count) {
    const bool both = period_size != 0 && period_count != 0;
    // One store carries both numbers, so a reader cannot pair a new size with an old count: 240
    // and 4 read back as 240 * 4 = 960 frames.
    g_card_periods.store(both ? uint64_t(period_count) << 32 | period_size : 0);
}

uint64_t pcm_card_buffer_frames(const pcm_config& config) noexcept {
    const uint64_t periods = g_card_periods.load();
    if (periods != 0) return (periods & 0xFFFFFFFFu) * (periods >> 32);
    return uint64_t(config.period_size) * config.period_count;
}

HOST_API uint64_t pcm_samples_played() {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    uint64_t samples = 0;
    for (const auto& handle : s.played)
        samples += handle.second.bytes.size() / card_sample_bytes(handle.second.format);
    return samples;
}

HOST_API uint64_t pcm_frames_captured() {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.captured;
}

}  // namespace host
