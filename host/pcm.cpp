// The PCM library's six entry points, in front of the simulated card. Each one
// records its call; a handle pcm_open did not make, or one already closed, is
// refused without being touched. Nothing is thrown to the caller: running out
// of memory is -ENOMEM (or a null handle from pcm_open).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/card_format.h"
#include "host/export.h"
#include "host/immortal.h"
#include "host/pcm_backend.h"
#include "host/pcm_state.h"
#include "host/sim_loop.h"

namespace host {

pcm_state& pcm_shared() noexcept { return immortal<pcm_state>(); }

void set_pcm_error(pcm& p, const char* text) noexcept {
    std::snprintf(p.error, sizeof p.error, "%s", text);
}

}  // namespace host

namespace {

using host::pcm_call;
using host::pcm_op;
using host::pcm_state;

pcm* find_locked(pcm_state& s, const pcm* p) noexcept {
    const auto it = s.live.find(p);
    return it == s.live.end() ? nullptr : it->second.get();
}

const char* config_fault(const pcm_config* config) noexcept {
    if (config == nullptr) return "cannot open pcm: no config";
    if (config->channels == 0 || config->rate == 0) return "cannot open pcm: no channels or rate";
    if (host::card_sample_bytes(host::card_format_of(*config)) == 0) {
        return "cannot open pcm: format not supported";
    }
    if (config->period_size == 0 || config->period_count == 0) {
        return "cannot open pcm: no buffer (period size or count is 0)";
    }
    return nullptr;
}

// Whether the card offers config's format and channel count in that direction.
bool offered_locked(const pcm_state& s, unsigned flags, const pcm_config& config) noexcept {
    const std::vector<host::card_altset>& offers = s.offers[(flags & PCM_IN) != 0 ? 1 : 0];
    if (offers.empty()) return true;
    for (const host::card_altset& a : offers) {
        if (uint32_t(a.format) == host::card_format_of(config) && a.channels == config.channels) return true;
    }
    return false;
}

// The checks every read and write makes before anything reaches the card.
int io_fault(const pcm* p, const pcm* h, const void* data, unsigned count,
             bool capture) noexcept {
    if (p == nullptr) return -EINVAL;
    if (h == nullptr) return -EBADF;
    if (!h->ready) return -EBADFD;
    if (((h->flags & PCM_IN) != 0) != capture) return -EINVAL;
    if (count % h->frame_bytes != 0) return -EINVAL;
    if (data == nullptr && count > 0) return -EFAULT;
    return 0;
}

void keep_played_locked(pcm_state& s, const pcm& h, const void* data, unsigned count) {
    host::played_track& track = s.played[h.id];
    track.format = h.format;
    const auto* bytes = static_cast<const uint8_t*>(data);
    track.bytes.insert(track.bytes.end(), bytes, bytes + count);
    if (!s.order.empty() && s.order.back().handle == h.id) {
        s.order.back().bytes += count;
    } else {
        s.order.push_back({h.id, count});
    }
}

// The loop cable's frames of a read, once the card has recorded them.
void fill_from_loop(const pcm* p, void* data, unsigned count, uint64_t first_frame) {
    pcm_state& s = host::pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    const pcm* h = find_locked(s, p);
    if (h != nullptr && s.loop_delay_ns >= 0)
        host::loop_fill(s.loop_runs, s.played, s.loop_delay_ns, *h, first_frame, data, count);
}

// Blocks, with the lock let go, while the test holds calls of this kind.
void wait_while_held(pcm_state& s, std::unique_lock<std::mutex>& lock, const bool& hold,
                     unsigned& held) {
    if (!hold) return;
    ++held;
    s.hold_released.wait(lock, [&hold] { return !hold; });
    --held;
}

pcm* open_locked(pcm_state& s, unsigned card, unsigned device, unsigned flags,
                 const pcm_config* config) {
    auto h = std::make_unique<pcm>();
    h->id = s.next_id;
    h->flags = flags;
    if (config != nullptr) h->config = *config;
    if (s.fail_open) {
        host::set_pcm_error(*h, s.fail_open_text.c_str());
    } else if (s.unplugged) {
        char text[96];
        std::snprintf(text, sizeof text, "cannot open device '/dev/snd/pcmC%uD%u%c': %s", card,
                      device, (flags & PCM_IN) != 0 ? 'c' : 'p', std::strerror(ENODEV));
        host::set_pcm_error(*h, text);
    } else if (const char* why = config_fault(config)) {
        host::set_pcm_error(*h, why);
    } else if (!offered_locked(s, flags, *config)) {
        host::set_pcm_error(*h, "cannot set hw params: Invalid argument");
    } else {
        h->ready = true;
        h->format = host::card_format_of(*config);
        h->frame_bytes = uint64_t(config->channels) * host::card_sample_bytes(h->format);
        h->clock = host::play_clock(config->rate, host::pcm_card_buffer_frames(*config));
    }
    pcm_call call{pcm_op::open, h->id};
    call.card = card;
    call.device = device;
    call.flags = flags;
    call.config = h->config;
    pcm* raw = h.get();
    s.live.emplace(raw, std::move(h));
    s.calls.push_back(call);
    ++s.next_id;
    return raw;
}

}  // namespace

// Always a handle, ready or not, which pcm_close frees; null only when memory
// runs out. Not ready when pcm_fail_open is on, the config cannot be served
// (null, no channels or rate, a format platform/pcm.h does not name, an empty
// buffer) or the card does not offer its format and channels (pcm_card_offers).
HOST_C_API pcm* pcm_open(unsigned int card, unsigned int device, unsigned int flags,
                         pcm_config* config) {
    if (const auto* b = host::pcm_backend_in_use()) return b->open(card, device, flags, config);
    try {
        pcm_state& s = host::pcm_shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        return open_locked(s, card, device, flags, config);
    } catch (...) {
        return nullptr;
    }
}

HOST_C_API int pcm_is_ready(pcm* p) {
    if (const auto* b = host::pcm_backend_in_use()) return b->is_ready(p);
    pcm_state& s = host::pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    const pcm* h = find_locked(s, p);
    pcm_call call{pcm_op::is_ready, h != nullptr ? h->id : -1};
    call.result = h != nullptr && h->ready ? 1 : 0;
    try {
        s.calls.push_back(call);
    } catch (...) {
    }
    return call.result;
}

// The text stays valid until the handle is closed. Never null.
HOST_C_API const char* pcm_get_error(pcm* p) {
    if (const auto* b = host::pcm_backend_in_use()) return b->get_error(p);
    pcm_state& s = host::pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    pcm* h = find_locked(s, p);
    try {
        s.calls.push_back(pcm_call{pcm_op::get_error, h != nullptr ? h->id : -1});
    } catch (...) {
    }
    if (h != nullptr) return h->error;
    return p == nullptr ? "no pcm handle" : "not a pcm handle (closed, or freed by pcm_reset)";
}

// count is in bytes, whole frames. 0; -EINVAL for a null handle, a capture
// handle or part of a frame; -EBADF for a handle that is not live; -EBADFD for
// a failed one; the scripted error from pcm_fail_writes; -ENODEV for a handle the
// card's unplug left dead. While pcm_hold is on it waits first. In real time it blocks
// (without the lock) until the card has had room for the frames.
HOST_C_API int pcm_write(pcm* p, const void* data, unsigned int count) {
    if (const auto* b = host::pcm_backend_in_use()) return b->write(p, data, count);
    std::shared_ptr<host::wav_sink> sink;
    int64_t wake_ns = 0;
    int result = 0;
    try {
        pcm_state& s = host::pcm_shared();
        std::unique_lock<std::mutex> lock(s.mutex);
        wait_while_held(s, lock, s.hold_writes, s.held_writes);
        ++s.writes;
        pcm* h = find_locked(s, p);
        pcm_call call{pcm_op::write, h != nullptr ? h->id : -1};
        call.bytes = count;
        result = io_fault(p, h, data, count, false);
        if (result == 0 && h->gone) result = -ENODEV;
        if (result == 0 && s.fail_writes_from != 0 && s.writes >= s.fail_writes_from) {
            result = s.fail_writes_error;
            char text[128];
            std::snprintf(text, sizeof text, "cannot write stream data: %s", std::strerror(-result));
            host::set_pcm_error(*h, text);
        }
        if (result == 0 && count > 0) {
            keep_played_locked(s, *h, data, count);
            if (s.real_time) {
                const int64_t now = host::monotonic_ns();
                const auto booked = h->clock.book(count / h->frame_bytes, now);
                if (booked.started)
                    host::loop_started(s.loop_runs, *h, now, s.played[h->id].bytes.size() / h->frame_bytes -
                                                                 count / h->frame_bytes);
                if (booked.underrun) ++s.underruns;
                wake_ns = booked.wake_ns;
            }
            if (s.wav && s.wav->claim(h->config.rate, h->config.channels, h->format)) sink = s.wav;
        }
        call.result = result;
        s.calls.push_back(call);
    } catch (...) {
        return -ENOMEM;
    }
    if (sink) sink->append(data, count);
    if (wake_ns != 0) host::sleep_until_ns(wake_ns);
    return result;
}

// count is in bytes, whole frames; errors as pcm_write's, for capture handles,
// and the scripted error from pcm_fail_reads. In real time it blocks (without
// the lock) until the card has recorded the frames.
HOST_C_API int pcm_read(pcm* p, void* data, unsigned int count) {
    if (const auto* b = host::pcm_backend_in_use()) return b->read(p, data, count);
    int64_t wake_ns = 0;
    int result = 0;
    bool looped = false;
    uint64_t loop_from = 0;  // the handle's first frame of this read
    try {
        pcm_state& s = host::pcm_shared();
        std::unique_lock<std::mutex> lock(s.mutex);
        wait_while_held(s, lock, s.hold_reads, s.held_reads);
        ++s.reads;
        pcm* h = find_locked(s, p);
        pcm_call call{pcm_op::read, h != nullptr ? h->id : -1};
        call.bytes = count;
        result = io_fault(p, h, data, count, true);
        if (result == 0 && h->gone) result = -ENODEV;
        if (result == 0 && s.fail_reads_from != 0 && s.reads >= s.fail_reads_from) {
            result = s.fail_reads_error;
            char text[128];
            std::snprintf(text, sizeof text, "cannot read stream data: %s", std::strerror(-result));
            host::set_pcm_error(*h, text);
        }
        if (result == 0 && count > 0) {
            const uint64_t frames = count / h->frame_bytes;
            host::capture_fill(h->format, h->config.channels, s.capture, s.captured, data, count);
            s.captured += frames;
            if (s.real_time) {
                if (h->capture_frames == 0) h->capture_start_ns = host::monotonic_ns();
                looped = s.loop_delay_ns >= 0;
                loop_from = h->capture_frames;
                h->capture_frames += frames;
                wake_ns = host::recorded_by_ns(h->capture_start_ns, h->capture_frames, h->config.rate);
            }
        }
        call.result = result;
        s.calls.push_back(call);
    } catch (...) {
        return -ENOMEM;
    }
    if (wake_ns > host::monotonic_ns()) host::sleep_until_ns(wake_ns);
    // Once recorded: what the loop brings back may have been written during the wait.
    if (looped) fill_from_loop(p, data, count, loop_from);
    return result;
}

// 0, and the handle is gone; the WAV file's header then counts all it holds.
// -EINVAL for null, -EBADF for a handle that is not live.
HOST_C_API int pcm_close(pcm* p) {
    if (const auto* b = host::pcm_backend_in_use()) return b->close(p);
    std::unique_ptr<pcm> closed;  // freed after the lock is let go
    std::shared_ptr<host::wav_sink> sink;
    int result = 0;
    {
        pcm_state& s = host::pcm_shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.live.find(p);
        pcm_call call{pcm_op::close, it != s.live.end() ? it->second->id : -1};
        if (p == nullptr) {
            result = -EINVAL;
        } else if (it == s.live.end()) {
            result = -EBADF;
        } else {
            closed = std::move(it->second);
            s.live.erase(it);
            host::loop_closed(s.loop_runs, closed->id, host::monotonic_ns());
            sink = s.wav;
        }
        call.result = result;
        try {
            s.calls.push_back(call);
        } catch (...) {
        }
    }
    if (sink) sink->finalise();
    return result;
}
