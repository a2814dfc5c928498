/*
 * Converts between frame counts and monotonic time, so simulated playback and capture can keep a
 * card's pace. For playback, book() keeps the running state: it asks frames_played_by whether the
 * buffer ran dry, and ns_for_frames when the new frames will fit. It does not sleep itself but
 * returns a wake time on the clock sleep_until_ns uses. Capture keeps no state here: start time
 * and frame position are passed in.
 */
#include "host/sim_card.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/card_format.h"

namespace host {

namespace {
constexpr int64_t k_ns_per_s = 1000000000;
}

int64_t monotonic_ns() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * k_ns_per_s + now.tv_nsec;
}

// The deadline is absolute, so a restart after a signal does not lengthen the wait, and a past
// deadline returns at once. clock_nanosleep returns its error instead of setting errno.
void sleep_until_ns(int64_t deadline_ns) noexcept {
    timespec when{};
    when.tv_sec = time_t(deadline_ns / k_ns_per_s);
    when.tv_nsec = long(deadline_ns % k_ns_per_s);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

// Split into whole seconds and the rest so that neither product can overflow
// 64 bits at any 32-bit rate (there is no 128-bit type on ARMv7).
uint64_t play_clock::frames_played_by(int64_t now_ns) const noexcept {
    if (now_ns <= start_ns_) return 0;
    const uint64_t elapsed = uint64_t(now_ns - start_ns_);
    return elapsed / k_ns_per_s * rate_ + elapsed % k_ns_per_s * rate_ / k_ns_per_s;
}

// Rounds up where frames_played_by rounds down, so a frame counts as played by the time returned
// for it: at 48000 Hz one frame gives 20834 ns, while 20833 ns still counts as 0 frames.
int64_t play_clock::ns_for_frames(uint64_t frames) const noexcept {
    const uint64_t rest = frames % rate_ * k_ns_per_s;
    return int64_t(frames / rate_ * k_ns_per_s + (rest + rate_ - 1) / rate_);
}

play_clock::booking play_clock::book(uint64_t frames, int64_t now_ns) noexcept {
    booking result{false, 0, false};
    if (!running_) {
        result.started = true;
        running_ = true;
        start_ns_ = now_ns;
        queued_ = 0;
    } else if (frames_played_by(now_ns) >= queued_) {
        result.underrun = result.started = true;
        start_ns_ = now_ns;
        queued_ = 0;
    }
    queued_ += frames;
    if (queued_ > buffer_frames_) {
        // At 1000 Hz with a 100-frame buffer, a first write of 150 frames wakes after the 50 that
        // do not fit have played, at start + 50 ms.
        const int64_t wake = start_ns_ + ns_for_frames(queued_ - buffer_frames_);
        if (wake > now_ns) result.wake_ns = wake;
    }
    return result;
}

void capture_fill(uint32_t format, uint32_t channels,
                  const std::function<int32_t(uint64_t, unsigned)>& signal, uint64_t first_frame,
                  void* data, unsigned bytes) {
    if (!signal) {
        std::memset(data, 0, bytes);  // every format's silence is all zero bytes
        return;
    }
    auto* at = static_cast<uint8_t*>(data);
    const unsigned width = card_sample_bytes(format);
    // Both factors must be nonzero. With a signal, bytes of a partial last frame stay unwritten.
    const uint64_t frames = bytes / (uint64_t(width) * channels);
    for (uint64_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < channels; ++c, at += width)
            card_sample_put(format, signal(first_frame + f, c), at);
    }
}

int64_t recorded_by_ns(int64_t start_ns, uint64_t frames, uint32_t rate) noexcept {
    return start_ns + static_cast<int64_t>(frames * 1000000000ull / rate);
}

}  // namespace host
