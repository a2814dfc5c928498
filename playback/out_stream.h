// The output stream: the platform's output stream record followed by its private
// state. Toward the service it is always 16-bit stereo at 44100 Hz.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "core/card_layout.h"
#include "core/device.h"
#include "platform/audio.h"
#include "platform/pcm.h"
#include "platform/resampler.h"

struct usb_stream_out {
    audio_stream_out stream;  // first: the platform's pointer is this record's address
    // Taken after the device lock. A write holds both for its whole length.
    pthread_mutex_t lock;
    // Passed to pcm_open. A start may replace channels, format and rate with the
    // card's layout and rate; rate is written and read atomically because the size
    // and latency slots read it without a lock.
    pcm_config config;
    struct pcm* pcm;               // open while not in standby
    resampler_itfe* resampler;     // 44100 Hz to config.rate, when they differ
    // buffer_frames of the card's frames, where the card does not take the
    // service's data as they are. The converter's stereo output lies in its tail,
    // at converted, and is laid into the card's layout in place.
    uint8_t* buffer;
    int16_t* converted;
    bool standby;                  // true while no PCM is open
    uint64_t paced_until_us;       // where failed writes' audio ends, on the monotonic clock
    usb_audio_device* dev;         // owning device; outlives the stream
    size_t buffer_frames;
    // The card rate and layout the converter and buffer were made for.
    uint32_t made_for_rate;
    card_layout made_for_layout;
};

inline usb_stream_out* out_from(audio_stream_out* stream) {
    return reinterpret_cast<usb_stream_out*>(stream);
}

inline uint32_t out_card_rate(const usb_stream_out* out) {
    return __atomic_load_n(&out->config.rate, __ATOMIC_RELAXED);
}

// Frames of 44100 Hz audio that last as long as one period at the card's rate,
// rounded up to 16: the chunk the service is asked to write.
inline uint32_t out_chunk_frames(uint32_t card_rate) {
    constexpr uint32_t kServiceRate = 44100;
    const uint32_t frames = kServiceRate * pcm_out_config.period_size / card_rate;
    return (frames + 15) / 16 * 16;
}

// Device slots.
int adev_open_output_stream(audio_hw_device* dev, uint32_t devices, int* format,
                            uint32_t* channels, uint32_t* sample_rate,
                            audio_stream_out** stream_out) noexcept;
void adev_close_output_stream(audio_hw_device* dev, audio_stream_out* stream) noexcept;

// Stream slots of the write path.
ssize_t out_write(audio_stream_out* stream, const void* buffer, size_t bytes) noexcept;
int out_standby(audio_stream* stream) noexcept;
// Releases what the write path made for the stream (converter, buffer).
void out_release_conversion(usb_stream_out* out);
