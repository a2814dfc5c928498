// The simulated card behind the PCM stand-in: its playback clock and its
// capture source. Plain state with no lock of its own; pcm.cpp guards it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/pcm.h"

namespace host {

// CLOCK_MONOTONIC in nanoseconds.
int64_t monotonic_ns() noexcept;
// Sleeps until the monotonic clock reads deadline_ns, through signals. It calls
// clock_nanosleep directly: going through usleep would feed the sleep seam.
void sleep_until_ns(int64_t deadline_ns) noexcept;

// A card playing at its rate from a buffer of buffer_frames frames. The clock
// starts with the first write and stops when the buffer runs dry, as a card
// does on an underrun; the next write starts it again.
class play_clock {
public:
    play_clock(uint32_t rate, uint64_t buffer_frames) noexcept
        : rate_(rate), buffer_frames_(buffer_frames) {}

    struct booking {
        bool underrun;    // the buffer had run dry before these frames arrived
        int64_t wake_ns;  // when the writer may return; 0: at once
        bool started;     // the clock (re)started with these frames, at now_ns
    };
    // Queues frames arriving at now_ns. A write larger than the buffer returns
    // once its last frames fit, as a blocking write to a card does.
    booking book(uint64_t frames, int64_t now_ns) noexcept;
    // When the card will have played all it was given; 0 when it is not playing.
    int64_t drained_ns() const noexcept {
        return running_ ? start_ns_ + ns_for_frames(queued_) : 0;
    }

private:
    uint64_t frames_played_by(int64_t now_ns) const noexcept;
    int64_t ns_for_frames(uint64_t frames) const noexcept;

    uint32_t rate_;
    uint64_t buffer_frames_;
    bool running_ = false;
    int64_t start_ns_ = 0;
    uint64_t queued_ = 0;  // frames written since start_ns_
};

// Fills a capture buffer of bytes bytes (whole frames of channels samples in
// format) with the signal's frames from first_frame on, each left-justified
// sample's top bits laid into the format; silence without a signal.
void capture_fill(uint32_t format, uint32_t channels,
                  const std::function<int32_t(uint64_t, unsigned)>& signal, uint64_t first_frame,
                  void* data, unsigned bytes);

// When a capture that started at start_ns has recorded frames frames at rate.
int64_t recorded_by_ns(int64_t start_ns, uint64_t frames, uint32_t rate) noexcept;

}  // namespace host
