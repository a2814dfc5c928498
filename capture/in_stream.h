// The input stream: the platform's input stream record followed by its private
// state. Toward the service it is 16-bit PCM at the rate asked for, mono or
// stereo as the card offers.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "core/device.h"
#include "platform/audio.h"
#include "platform/pcm.h"
#include "platform/resampler.h"

struct usb_stream_in {
    audio_stream_in stream;  // first: the platform's pointer is this record's address
    // Taken after the device lock. A read holds the device lock only to start.
    pthread_mutex_t lock;
    // The card's layout and rate after the open; fixed from then on.
    pcm_config config;
    uint32_t channels;  // the stream's: 1 for a mono card's section, else 2
    struct pcm* pcm;    // open while not in standby
    // Card rate to requested_rate; with buf_provider and buffer, all set or all
    // empty (the rates are equal).
    resampler_itfe* resampler;
    resampler_buffer_provider buf_provider;
    int16_t* buffer;      // one period of the stream's frames at the card's rate
    // One period of the card's own frames, where they are not the stream's.
    uint8_t* card_buffer;
    uint32_t frames_in;   // frames at the end of buffer not yet taken by the converter
    uint32_t requested_rate;
    uint32_t standby;     // 1 while no PCM is open
    int32_t read_status;  // the provider's last refill: 0, a PCM error, or -ENODEV
    usb_audio_device* dev;
};

inline usb_stream_in* in_from(audio_stream_in* stream) {
    return reinterpret_cast<usb_stream_in*>(stream);
}

// Device slots.
int adev_open_input_stream(audio_hw_device* dev, uint32_t devices, int* format,
                           uint32_t* channels, uint32_t* sample_rate, uint32_t acoustics,
                           audio_stream_in** stream_in) noexcept;
void adev_close_input_stream(audio_hw_device* dev, audio_stream_in* stream) noexcept;

// Stream slots of the read path and the converter's provider callbacks.
ssize_t in_read(audio_stream_in* stream, void* buffer, size_t bytes) noexcept;
int in_standby(audio_stream* stream) noexcept;
int get_next_buffer(resampler_buffer_provider* provider, resampler_buffer* buffer) noexcept;
void release_buffer(resampler_buffer_provider* provider, resampler_buffer* buffer) noexcept;
