// Audio hardware interface records (API version 0), declared from the platform's
// published layout.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "hardware.h"

#ifdef __cplusplus
extern "C" {
#endif

// The id that HMI carries in its common record.
#define AUDIO_HARDWARE_MODULE_ID "audio"
// adev_open compares its name argument with this string and answers anything else with -EINVAL.
#define AUDIO_HARDWARE_INTERFACE "audio_hw_if"

#define AUDIO_FORMAT_PCM_16_BIT 1
// Channel masks carry one bit per channel: 0x3 and 0xC each have two bits set, 0x10 has one. Input
// and output use different bits, so a mask is not a channel count and cannot be swapped between
// directions.
#define AUDIO_CHANNEL_OUT_STEREO 0x3u
#define AUDIO_CHANNEL_IN_MONO 0x10u
#define AUDIO_CHANNEL_IN_STEREO 0xCu
// A single bit, so it can be combined with others, as the device's supported set does.
#define AUDIO_DEVICE_OUT_USB_DEVICE 0x4000u

struct audio_stream_out;
struct audio_stream_in;

// --- field and slot order below is binary compatibility: do not reorder ---
struct audio_module {
    struct hw_module_t common;
};

// The slots shared by both directions. They take the embedded audio_stream, so an implementation
// has to cast back to its own record, which works only while common stays at offset 0.
struct audio_stream {
    uint32_t (*get_sample_rate)(const struct audio_stream* stream);
    int (*set_sample_rate)(struct audio_stream* stream, uint32_t rate);
    size_t (*get_buffer_size)(const struct audio_stream* stream);
    uint32_t (*get_channels)(const struct audio_stream* stream);
    int (*get_format)(const struct audio_stream* stream);
    int (*set_format)(struct audio_stream* stream, int format);
    int (*standby)(struct audio_stream* stream);
    int (*dump)(const struct audio_stream* stream, int fd);
    uint32_t (*get_device)(const struct audio_stream* stream);
    int (*set_device)(struct audio_stream* stream, uint32_t device);
    int (*set_parameters)(struct audio_stream* stream, const char* kv_pairs);
    char* (*get_parameters)(const struct audio_stream* stream, const char* keys);
    int (*add_audio_effect)(const struct audio_stream* stream, void* effect);
    int (*remove_audio_effect)(const struct audio_stream* stream, void* effect);
};

struct audio_stream_out {
    struct audio_stream common;
    uint32_t (*get_latency)(const struct audio_stream_out* stream);
    int (*set_volume)(struct audio_stream_out* stream, float left, float right);
    // The result is signed so that a negative value can report an error; otherwise it is a byte
    // count, not frames.
    ssize_t (*write)(struct audio_stream_out* stream, const void* buffer, size_t bytes);
    // dsp_frames is 32 bits wide: a running count at 48000 Hz would wrap after about 24.8 hours.
    int (*get_render_position)(const struct audio_stream_out* stream, uint32_t* dsp_frames);
};

struct audio_stream_in {
    struct audio_stream common;
    int (*set_gain)(struct audio_stream_in* stream, float gain);
    ssize_t (*read)(struct audio_stream_in* stream, void* buffer, size_t bytes);
    uint32_t (*get_input_frames_lost)(struct audio_stream_in* stream);
};

// adev_open hands out the address of common and adev_close casts it back to the whole device, so
// common must stay first. The record starts zeroed and adev_fill_slots sets each slot, so a slot
// added here stays null until it is set there too.
struct audio_hw_device {
    struct hw_device_t common;
    uint32_t (*get_supported_devices)(const struct audio_hw_device* dev);
    int (*init_check)(const struct audio_hw_device* dev);
    int (*set_voice_volume)(struct audio_hw_device* dev, float volume);
    int (*set_master_volume)(struct audio_hw_device* dev, float volume);
    int (*set_mode)(struct audio_hw_device* dev, int mode);
    int (*set_mic_mute)(struct audio_hw_device* dev, bool state);
    int (*get_mic_mute)(const struct audio_hw_device* dev, bool* state);
    int (*set_parameters)(struct audio_hw_device* dev, const char* kv_pairs);
    char* (*get_parameters)(const struct audio_hw_device* dev, const char* keys);
    size_t (*get_input_buffer_size)(const struct audio_hw_device* dev, uint32_t sample_rate,
                                    int format, int channel_count);
    // format, channels and sample_rate are pointers so that the callee can write back the values
    // it supports.
    int (*open_output_stream)(struct audio_hw_device* dev, uint32_t devices, int* format,
                              uint32_t* channels, uint32_t* sample_rate,
                              struct audio_stream_out** out);
    void (*close_output_stream)(struct audio_hw_device* dev, struct audio_stream_out* out);
    int (*open_input_stream)(struct audio_hw_device* dev, uint32_t devices, int* format,
                             uint32_t* channels, uint32_t* sample_rate, uint32_t acoustics,
                             struct audio_stream_in** in);
    void (*close_input_stream)(struct audio_hw_device* dev, struct audio_stream_in* in);
    int (*dump)(const struct audio_hw_device* dev, int fd);
};

// The fields follow the groups of the text form: in ec7178ec-e5e1-4432-a3f4-4657e6795210 the first
// group is timeLow, the next three are the 16-bit fields, and the last twelve digits fill node.
typedef struct effect_uuid_s {
    uint32_t timeLow;
    uint16_t timeMid;
    uint16_t timeHiAndVersion;
    uint16_t clockSeq;
    uint8_t node[6];
} effect_uuid_t;
// --- end of binary-compatible order ---

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(effect_uuid_t) == 16, "effect_uuid_t is 16 bytes");
#if UINTPTR_MAX == 0xffffffffu
// The 64-byte common record plus 15 slots of 4 bytes: 64 + 60 = 124. The sizes are checked only
// for 32-bit pointers, as wider ones change them.
static_assert(sizeof(struct audio_hw_device) == 124, "audio_hw_device is 124 bytes on ILP32");
static_assert(sizeof(struct audio_stream) == 56, "audio_stream is 56 bytes on ILP32");
// The 56 bytes of audio_stream plus 4 slots of 4 bytes; the input stream below adds 3 slots,
// giving 68.
static_assert(sizeof(struct audio_stream_out) == 72, "audio_stream_out is 72 bytes on ILP32");
static_assert(sizeof(struct audio_stream_in) == 68, "audio_stream_in is 68 bytes on ILP32");
#endif
#endif
