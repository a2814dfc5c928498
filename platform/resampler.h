// The audio utilities' sample-rate converter, declared from the platform's
// published interface. Samples are interleaved 16-bit; counts are in frames.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RESAMPLER_QUALITY_MIN 0
#define RESAMPLER_QUALITY_DEFAULT 4
#define RESAMPLER_QUALITY_MAX 10

// --- field and slot order below is binary compatibility: do not reorder ---
struct resampler_buffer {
    union {
        void* raw;
        int16_t* i16;
        int8_t* i8;
    };
    size_t frame_count;
};

struct resampler_buffer_provider {
    int (*get_next_buffer)(struct resampler_buffer_provider* provider,
                           struct resampler_buffer* buffer);
    void (*release_buffer)(struct resampler_buffer_provider* provider,
                           struct resampler_buffer* buffer);
};

struct resampler_itfe {
    void (*reset)(struct resampler_itfe* resampler);
    int (*resample_from_provider)(struct resampler_itfe* resampler, int16_t* out,
                                  size_t* outFrameCount);
    int (*resample_from_input)(struct resampler_itfe* resampler, int16_t* in,
                               size_t* inFrameCount, int16_t* out, size_t* outFrameCount);
    int32_t (*delay_ns)(struct resampler_itfe* resampler);
};
// --- end of binary-compatible order ---

// 0, or -EINVAL for a rate, channel count or quality the converter cannot serve.
int create_resampler(uint32_t inSampleRate, uint32_t outSampleRate, uint32_t channelCount,
                     uint32_t quality, struct resampler_buffer_provider* provider,
                     struct resampler_itfe** resampler);
void release_resampler(struct resampler_itfe* resampler);

#ifdef __cplusplus
}
#endif
