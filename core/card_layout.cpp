/*
 * Converts interleaved 16-bit frames to and from the eight sample formats a card may use. The two
 * public conversions switch on the format once per call and run a loop compiled for it, so no
 * sample pays for the choice. Toward the card a value goes through put, pack and store_bytes; from
 * the card it goes through load_bytes, left_justified and to_16. No state is kept between calls,
 * and PCM_FORMAT_S8 converts nothing.
 */
#include "core/card_layout.h"

#include <string.h>

namespace {

// A sample's bytes as one word, its first byte lowest: a whole sample moves in
// one load or store (or two, for three bytes) on the little-endian targets.
template <size_t Bytes>
inline uint32_t load_bytes(const uint8_t* p) {
    // Bytes that are not loaded stay zero. The big-endian three-byte form relies on it: 12 34 56
    // loads as 0x00563412 and swaps to 0x12345600, with a clean lowest byte.
    uint32_t word = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(&word, p, Bytes);
#else
    for (size_t i = 0; i < Bytes; ++i) word |= uint32_t(p[i]) << (8 * i);
#endif
    return word;
}

// Writes just the low Bytes bytes of word, so a packed sample never spills into its neighbour.
template <size_t Bytes>
inline void store_bytes(uint8_t* p, uint32_t word) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(p, &word, Bytes);
#else
    for (size_t i = 0; i < Bytes; ++i) p[i] = uint8_t(word >> (8 * i));
#endif
}

// How each format holds a 16-bit value in its top bits. pack gives a sample's
// bytes (first byte lowest) from the value's 16 bits and its sign byte;
// left_justified gives back the sample in the top bits of 32, from its bytes.
// The 24-bit forms in four bytes are read from their three value bytes, whatever
// the fourth holds.
template <pcm_format F>
struct sample;

template <>
struct sample<PCM_FORMAT_S16_LE> {
    static constexpr size_t bytes = 2;
    static uint32_t pack(uint32_t bits, uint32_t) { return bits; }
    static uint32_t left_justified(uint32_t word) { return word << 16; }
};
template <>
struct sample<PCM_FORMAT_S24_3LE> {
    static constexpr size_t bytes = 3;
    // The value moves up over a zero low byte: 0x1234 packs to 0x123400 and lies in memory as 00
    // 34 12.
    static uint32_t pack(uint32_t bits, uint32_t) { return bits << 8; }
    static uint32_t left_justified(uint32_t word) { return word << 8; }
};
template <>
struct sample<PCM_FORMAT_S24_LE> {
    static constexpr size_t bytes = 4;
    // The fourth byte repeats the sign, so the whole word also reads as the right 32-bit number:
    // -2 packs to 0xFFFFFE00, which is -512, or -2 times 256.
    static uint32_t pack(uint32_t bits, uint32_t sign) { return bits << 8 | sign << 24; }
    static uint32_t left_justified(uint32_t word) { return word << 8; }
};
template <>
struct sample<PCM_FORMAT_S32_LE> {
    static constexpr size_t bytes = 4;
    static uint32_t pack(uint32_t bits, uint32_t) { return bits << 16; }
    static uint32_t left_justified(uint32_t word) { return word; }
};
template <>
struct sample<PCM_FORMAT_S16_BE> {
    static constexpr size_t bytes = 2;
    // Swaps the two bytes, since the lowest byte of the word is stored first: 0x1234 packs to
    // 0x3412 and lies in memory as 12 34.
    static uint32_t pack(uint32_t bits, uint32_t) { return bits >> 8 | (bits & 0xFF) << 8; }
    static uint32_t left_justified(uint32_t word) { return __builtin_bswap32(word) & 0xFFFF0000u; }
};
template <>
struct sample<PCM_FORMAT_S24_3BE> {
    static constexpr size_t bytes = 3;
    static uint32_t pack(uint32_t bits, uint32_t) { return bits >> 8 | (bits & 0xFF) << 8; }
    static uint32_t left_justified(uint32_t word) { return __builtin_bswap32(word); }
};
template <>
struct sample<PCM_FORMAT_S24_BE> {
    static constexpr size_t bytes = 4;
    // In memory order: sign, high byte, low byte, zero. 0x1234 gives 00 12 34 00, and -2 gives FF
    // FF FE 00.
    static uint32_t pack(uint32_t bits, uint32_t sign) { return sign | (bits >> 8) << 8 | (bits & 0xFF) << 16; }
    // The swap brings the sign byte to the top and the shift then pushes it out, leaving the three
    // value bytes in the top 24 bits.
    static uint32_t left_justified(uint32_t word) { return __builtin_bswap32(word) << 8; }
};
template <>
struct sample<PCM_FORMAT_S32_BE> {
    static constexpr size_t bytes = 4;
    static uint32_t pack(uint32_t bits, uint32_t) { return bits >> 8 | (bits & 0xFF) << 8; }
    static uint32_t left_justified(uint32_t word) { return __builtin_bswap32(word); }
};

template <pcm_format F>
inline void put(uint8_t* p, int16_t value) {
    // Going through uint16_t keeps the sign out of the upper half: -2 becomes 0xFFFE, not
    // 0xFFFFFFFE, whose extra bits would corrupt the packed forms.
    const uint32_t bits = static_cast<uint16_t>(value);
    store_bytes<sample<F>::bytes>(p, sample<F>::pack(bits, value < 0 ? 0xFF : 0));
}

template <pcm_format F>
inline uint32_t get(const uint8_t* p) {
    return sample<F>::left_justified(load_bytes<sample<F>::bytes>(p));
}

// Half up: adding half of the 16-bit step before the shift rounds toward +inf on
// a tie. Only the values within half a step of full scale would carry past it.
inline int16_t to_16(uint32_t left_justified) {
    const auto value = static_cast<int32_t>(left_justified);
    // From here on the addition below would overflow int32_t. The negative end needs no such
    // limit, because adding moves it toward zero. Ties: 0x00018000 (1.5 steps) gives 2, and
    // 0xFFFE8000 (-1.5) gives -1.
    if (value >= 0x7FFF8000) return 32767;
    return static_cast<int16_t>((value + 0x8000) >> 16);
}

// Clears n bytes with as few stores as their length allows: a call to memset
// for a frame's few silent channels would cost more than the frame's samples.
inline void clear(uint8_t* p, size_t n) {
    const uint64_t zero = 0;
    if (n >= sizeof zero) {
        size_t at = 0;
        for (; at + sizeof zero <= n; at += sizeof zero) memcpy(p + at, &zero, sizeof zero);
        // The last store ends exactly at n and may overlap the one before: for n = 12 the stores
        // cover bytes 0-7 and 4-11. It cannot start before p, as n is at least 8 here.
        if (at < n) memcpy(p + n - sizeof zero, &zero, sizeof zero);
    } else if (n >= 4) {
        memcpy(p, &zero, 4);
        // Same overlap for 4 to 7 bytes: n = 6 clears bytes 0-3 and 2-5.
        memcpy(p + n - 4, &zero, 4);
    } else {
        for (size_t at = 0; at < n; ++at) p[at] = 0;
    }
}

template <pcm_format F>
void widen(const int16_t* stereo, size_t frames, uint32_t channels, uint8_t* card) {
    constexpr size_t b = sample<F>::bytes;
    if (channels == 1) {
        // The sum is taken in int, so two full-scale samples cannot overflow. The division
        // truncates toward zero: 3 and 4 give 3, -3 and -4 give -3.
        for (size_t i = 0; i < frames; ++i)
            put<F>(card + i * b, static_cast<int16_t>((stereo[2 * i] + stereo[2 * i + 1]) / 2));
        return;
    }
    const size_t step = channels * b;
    // Unsigned, so channels must be at least 2 by this point. Six channels of three bytes make
    // step 18 and silent 12; a stereo card makes silent 0.
    const size_t silent = step - 2 * b;
    for (size_t i = 0; i < frames; ++i) {
        const int16_t left = stereo[2 * i];
        const int16_t right = stereo[2 * i + 1];
        uint8_t* frame = card + i * step;
        put<F>(frame, left);
        put<F>(frame + b, right);
        clear(frame + 2 * b, silent);
    }
}

template <pcm_format F>
void narrow(const uint8_t* card, size_t frames, uint32_t channels, uint32_t stream_channels, int16_t* stream) {
    constexpr size_t b = sample<F>::bytes;
    const size_t step = channels * b;
    // A mono stream takes the card's first channel alone; unlike widen, nothing is averaged.
    if (stream_channels == 1) {
        for (size_t i = 0; i < frames; ++i) stream[i] = to_16(get<F>(card + i * step));
        return;
    }
    // With a mono card the offset is 0, so its one sample fills both left and right.
    const size_t second = channels > 1 ? b : 0;
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* frame = card + i * step;
        stream[2 * i] = to_16(get<F>(frame));
        stream[2 * i + 1] = to_16(get<F>(frame + second));
    }
}

}  // namespace

const char* card_format_name(pcm_format format) {
    switch (format) {
        case PCM_FORMAT_S16_LE: return "S16_LE";
        case PCM_FORMAT_S24_3LE: return "S24_3LE";
        case PCM_FORMAT_S24_LE: return "S24_LE";
        case PCM_FORMAT_S32_LE: return "S32_LE";
        case PCM_FORMAT_S16_BE: return "S16_BE";
        case PCM_FORMAT_S24_3BE: return "S24_3BE";
        case PCM_FORMAT_S24_BE: return "S24_BE";
        case PCM_FORMAT_S32_BE: return "S32_BE";
        case PCM_FORMAT_S8: break;
    }
    return nullptr;
}

// Counts the bytes a sample occupies, not its value bits, so 24-bit forms give 3 or 4. The results
// must match sample<F>::bytes, the stride the conversions use.
size_t card_sample_bytes(pcm_format format) {
    switch (format) {
        case PCM_FORMAT_S16_LE:
        case PCM_FORMAT_S16_BE: return 2;
        case PCM_FORMAT_S24_3LE:
        case PCM_FORMAT_S24_3BE: return 3;
        case PCM_FORMAT_S24_LE:
        case PCM_FORMAT_S24_BE:
        case PCM_FORMAT_S32_LE:
        case PCM_FORMAT_S32_BE: return 4;
        case PCM_FORMAT_S8: break;
    }
    return 0;
}

// Reads two samples per frame whatever the card's channel count, and needs room at card for frames
// times channels whole samples. For PCM_FORMAT_S8 the card buffer is left unwritten.
void widen_to_card(const int16_t* stereo, size_t frames, const card_layout& layout, void* card) {
    auto* bytes = static_cast<uint8_t*>(card);
    const uint32_t n = layout.channels;
    switch (layout.format) {
        case PCM_FORMAT_S16_LE: return widen<PCM_FORMAT_S16_LE>(stereo, frames, n, bytes);
        case PCM_FORMAT_S24_3LE: return widen<PCM_FORMAT_S24_3LE>(stereo, frames, n, bytes);
        case PCM_FORMAT_S24_LE: return widen<PCM_FORMAT_S24_LE>(stereo, frames, n, bytes);
        case PCM_FORMAT_S32_LE: return widen<PCM_FORMAT_S32_LE>(stereo, frames, n, bytes);
        case PCM_FORMAT_S16_BE: return widen<PCM_FORMAT_S16_BE>(stereo, frames, n, bytes);
        case PCM_FORMAT_S24_3BE: return widen<PCM_FORMAT_S24_3BE>(stereo, frames, n, bytes);
        case PCM_FORMAT_S24_BE: return widen<PCM_FORMAT_S24_BE>(stereo, frames, n, bytes);
        case PCM_FORMAT_S32_BE: return widen<PCM_FORMAT_S32_BE>(stereo, frames, n, bytes);
        case PCM_FORMAT_S8: return;
    }
}

// Any stream_channels other than 1 is written as two samples per frame, so stream must have room
// for them. The card bytes need no alignment, as they are loaded bytewise or by memcpy.
void narrow_from_card(const void* card, size_t frames, const card_layout& layout,
                      uint32_t stream_channels, int16_t* stream) {
    const auto* bytes = static_cast<const uint8_t*>(card);
    const uint32_t n = layout.channels;
    const uint32_t s = stream_channels;
    switch (layout.format) {
        case PCM_FORMAT_S16_LE: return narrow<PCM_FORMAT_S16_LE>(bytes, frames, n, s, stream);
        case PCM_FORMAT_S24_3LE: return narrow<PCM_FORMAT_S24_3LE>(bytes, frames, n, s, stream);
        case PCM_FORMAT_S24_LE: return narrow<PCM_FORMAT_S24_LE>(bytes, frames, n, s, stream);
        case PCM_FORMAT_S32_LE: return narrow<PCM_FORMAT_S32_LE>(bytes, frames, n, s, stream);
        case PCM_FORMAT_S16_BE: return narrow<PCM_FORMAT_S16_BE>(bytes, frames, n, s, stream);
        case PCM_FORMAT_S24_3BE: return narrow<PCM_FORMAT_S24_3BE>(bytes, frames, n, s, stream);
        case PCM_FORMAT_S24_BE: return narrow<PCM_FORMAT_S24_BE>(bytes, frames, n, s, stream);
        case PCM_FORMAT_S32_BE: return narrow<PCM_FORMAT_S32_BE>(bytes, frames, n, s, stream);
        case PCM_FORMAT_S8: return;
    }
}
