// The card's own sample layout, the format and channel count its PCM is opened
// with, and the one pass each way between it and the streams' 16-bit frames.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/pcm.h"

struct card_layout {
    pcm_format format;
    uint32_t channels;
};

// The format's name as the kernel prints it ("S24_3LE"); null for one the
// module does not use.
const char* card_format_name(pcm_format format);
// Bytes of one sample: 2, 3 or 4; 0 for a format the module does not use.
size_t card_sample_bytes(pcm_format format);

inline size_t card_frame_bytes(const card_layout& layout) {
    return card_sample_bytes(layout.format) * layout.channels;
}

// The layout every card was asked for before layouts: 16-bit little-endian,
// mono or stereo.
inline bool is_plain_16_bit(const card_layout& layout) {
    return layout.format == PCM_FORMAT_S16_LE && (layout.channels == 1 || layout.channels == 2);
}

// Whether the card takes the stream's own frames as they are: 16-bit
// little-endian at the stream's channel count.
inline bool card_takes_stream_frames(const card_layout& layout, uint32_t stream_channels) {
    return layout.format == PCM_FORMAT_S16_LE && layout.channels == stream_channels;
}

// Lays frames of 16-bit stereo into the card's layout: channels 1 and 2 take left
// and right (a mono card their average), any further channel silence; each
// sample is the 16-bit value in its top bits. stereo may overlap card when it
// starts at least (card frame bytes - 4) x frames bytes into it: each frame is
// read before it is written, and no write reaches a frame still to be read.
void widen_to_card(const int16_t* stereo, size_t frames, const card_layout& layout, void* card);

// Narrows frames of the card's layout to 16-bit frames of stream_channels (1 or
// 2): each sample rounded to nearest, half up, and saturated; channels 1 and 2
// become the stereo pair (a mono card gives both), channel 1 a mono stream.
void narrow_from_card(const void* card, size_t frames, const card_layout& layout,
                      uint32_t stream_channels, int16_t* stream);
