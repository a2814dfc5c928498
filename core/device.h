// The device record: the platform's audio device followed by what both stream
// directions share.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "platform/audio.h"
#include "platform/pcm.h"

struct usb_audio_device {
    audio_hw_device hw_device;  // first: the platform's pointer is this record's address
    // Guards card, device and out_devices. Taken before any stream lock, never after.
    pthread_mutex_t lock;
    int card;              // ALSA card of the USB card; negative: none selected
    int device;            // ALSA PCM device on that card; negative: none selected
    uint32_t out_devices;  // devices mask of the latest open_output_stream
};

inline usb_audio_device* adev_from(audio_hw_device* dev) {
    return reinterpret_cast<usb_audio_device*>(dev);
}

// The exported defaults every new stream copies.
extern "C" const pcm_config pcm_out_config;
extern "C" const pcm_config pcm_in_config;
