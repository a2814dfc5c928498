#include "core/card_layout.h"

#include <string.h>

namespace {

// How each format holds a 16-bit value in its top bits. load gives the sample
// left-justified in 32 bits; the 24-bit forms in four bytes are read from their
// three value bytes, whatever the fourth holds.
template <pcm_format F>
struct sample;

template <>
struct sample<PCM_FORMAT_S16_LE> {
    static constexpr size_t bytes = 2;
    static void store(uint8_t* p, uint8_t lo, uint8_t hi, uint8_t) { p[0] = lo, p[1] = hi; }
    static uint32_t load(const uint8_t* p) { return uint32_t(p[1]) << 24 | uint32_t(p[0]) << 16; }
};
template <>
struct sample<PCM_FORMAT_S24_3LE> {
    static constexpr size_t bytes = 3;
    static void store(uint8_t* p, uint8_t lo, uint8_t hi, uint8_t) { p[0] = 0, p[1] = lo, p[2] = hi; }
    static uint32_t load(const uint8_t* p) {
        return uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8;
    }
};
template <>
struct sample<PCM_FORMAT_S24_LE> {
    static constexpr size_t bytes = 4;
    static void store(uint8_t* p, uint8_t lo, uint8_t hi, uint8_t sign) {
        p[0] = 0, p[1] = lo, p[2] = hi, p[3] = sign;
    }
    static uint32_t load(const uint8_t* p) { return sample<PCM_FORMAT_S24_3LE>::load(p); }
};
template <>
struct sample<PCM_FORMAT_S32_LE> {
    static constexpr size_t bytes = 4;
    static void store(uint8_t* p, uint8_t lo, uint8_t hi, uint8_t) { p[0] = 0, p[1] = 0, p[2] = lo, p[3] = hi; }
    static uint32_t load(const uint8_t* p) {
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};
template <>
struct sample<PCM_FORMAT_S16_BE> {
    static constexpr size_t bytes = 2;
    static void store(uint8_t* p, uint8_t lo, uint8_t hi, uint8_t) { p[0] = hi, p[1] = lo; }
    static uint32_t load(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16; }
};
template <>
struct sample<PCM_FORMAT_S24_3BE> {
    static constexpr size_t bytes = 3;
    static void store(uint8_t* p, uint8_t lo, uint8_t hi, uint8_t) { p[0] = hi, p[1] = lo, p[2] = 0; }
    static uint32_t load(const uint8_t* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8;
    }
};
template <>
struct sample<PCM_FORMAT_S24_BE> {
    static constexpr size_t bytes = 4;
    static void store(uint8_t* p, uint8_t lo, uint8_t hi, uint8_t sign) {
        p[0] = sign, p[1] = hi, p[2] = lo, p[3] = 0;
    }
    static uint32_t load(const uint8_t* p) { return sample<PCM_FORMAT_S24_3BE>::load(p + 1); }
};
template <>
struct sample<PCM_FORMAT_S32_BE> {
    static constexpr size_t bytes = 4;
    static void store(uint8_t* p, uint8_t lo, uint8_t hi, uint8_t) { p[0] = hi, p[1] = lo, p[2] = 0, p[3] = 0; }
    static uint32_t load(const uint8_t* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
};

template <pcm_format F>
inline void put(uint8_t* p, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    sample<F>::store(p, uint8_t(bits), uint8_t(bits >> 8), value < 0 ? 0xFF : 0);
}

// Half up: adding half of the 16-bit step before the shift rounds toward +inf on
// a tie. Only the values within half a step of full scale would carry past it.
inline int16_t to_16(uint32_t left_justified) {
    const auto value = static_cast<int32_t>(left_justified);
    if (value >= 0x7FFF8000) return 32767;
    return static_cast<int16_t>((value + 0x8000) >> 16);
}

template <pcm_format F>
void widen(const int16_t* stereo, size_t frames, uint32_t channels, uint8_t* card) {
    constexpr size_t b = sample<F>::bytes;
    if (channels == 1) {
        for (size_t i = 0; i < frames; ++i)
            put<F>(card + i * b, static_cast<int16_t>((stereo[2 * i] + stereo[2 * i + 1]) / 2));
        return;
    }
    const size_t step = channels * b;
    const size_t silent = step - 2 * b;
    for (size_t i = 0; i < frames; ++i) {
        const int16_t left = stereo[2 * i];
        const int16_t right = stereo[2 * i + 1];
        uint8_t* frame = card + i * step;
        put<F>(frame, left);
        put<F>(frame + b, right);
        memset(frame + 2 * b, 0, silent);
    }
}

template <pcm_format F>
void narrow(const uint8_t* card, size_t frames, uint32_t channels, uint32_t stream_channels, int16_t* stream) {
    constexpr size_t b = sample<F>::bytes;
    const size_t step = channels * b;
    if (stream_channels == 1) {
        for (size_t i = 0; i < frames; ++i) stream[i] = to_16(sample<F>::load(card + i * step));
        return;
    }
    const size_t second = channels > 1 ? b : 0;
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* frame = card + i * step;
        stream[2 * i] = to_16(sample<F>::load(frame));
        stream[2 * i + 1] = to_16(sample<F>::load(frame + second));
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
