// The PCM library, declared from the platform's published interface.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PCM_OUT 0x00000000u
#define PCM_IN 0x10000000u

// The library's sample formats; the values are its binary interface.
enum pcm_format {
    PCM_FORMAT_S16_LE = 0,
    PCM_FORMAT_S32_LE = 1,
    PCM_FORMAT_S8 = 2,
    PCM_FORMAT_S24_LE = 3,  // 24 bits in the low three bytes of four, sign-extended
    PCM_FORMAT_S24_3LE = 4,  // 24 bits in three bytes
    PCM_FORMAT_S16_BE = 5,
    PCM_FORMAT_S24_BE = 6,
    PCM_FORMAT_S24_3BE = 7,
    PCM_FORMAT_S32_BE = 8,
};

struct pcm;  // opaque

// --- field order below is binary compatibility: do not reorder ---
struct pcm_config {
    uint32_t channels;
    uint32_t rate;
    uint32_t period_size;
    uint32_t period_count;
    enum pcm_format format;
    uint32_t start_threshold;
    uint32_t stop_threshold;
    uint32_t silence_threshold;
    uint32_t avail_min;
};
// --- end of binary-compatible order ---

// Returns a handle also on failure; pcm_is_ready() tells the two apart, and
// pcm_get_error() and pcm_close() accept either kind.
struct pcm* pcm_open(unsigned int card, unsigned int device, unsigned int flags,
                     struct pcm_config* config);
int pcm_is_ready(struct pcm* pcm);
const char* pcm_get_error(struct pcm* pcm);
// count is in bytes; 0 or a negative errno.
int pcm_write(struct pcm* pcm, const void* data, unsigned int count);
int pcm_read(struct pcm* pcm, void* data, unsigned int count);
int pcm_close(struct pcm* pcm);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(struct pcm_config) == 36, "pcm_config is nine 32-bit fields");
#endif
