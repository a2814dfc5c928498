/*
 * Multiplies the set bits of the channel mask by the bytes of a sample: mask 0x3 in 16-bit gives
 * 4.
 */
#include "core/frame_size.h"

#include <stdint.h>

namespace {

size_t count_bits(uint32_t mask) {
    size_t bits = 0;
    // Each step clears the lowest set bit.
    for (; mask != 0; mask &= mask - 1) ++bits;
    return bits;
}

}  // namespace

size_t stream_frame_size(const audio_stream* stream) {
    const int format = stream->get_format(stream);
    return count_bits(stream->get_channels(stream)) * (format == AUDIO_FORMAT_PCM_16_BIT ? 2 : 1);
}
