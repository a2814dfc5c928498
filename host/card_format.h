// The PCM library's sample formats as bytes on a card: their names, their sizes,
// and one sample laid into them or read back out. A sample is held here as a
// left-justified 32-bit value (a 16-bit sample in the top 16 bits), so every
// format's bits are its top bits. Shared by the simulated card, the ALSA backend
// and the harness.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/pcm.h"

namespace host {

// config's format code, read as the 32-bit field it is: a caller may pass a code
// the enum does not name, and loading that through the enum is undefined.
inline uint32_t card_format_of(const pcm_config& config) noexcept {
    uint32_t code = 0;
    std::memcpy(&code, &config.format, sizeof code);
    return code;
}

// Bytes of one sample; 0 for a code platform/pcm.h does not name.
unsigned card_sample_bytes(uint32_t format) noexcept;
// Bits of the value a sample holds: 8, 16, 24 or 32; 0 for an unknown code.
unsigned card_sample_bits(uint32_t format) noexcept;
// "S24_3LE"; "" for an unknown code.
const char* card_format_name(uint32_t format) noexcept;
// The code of a name as the kernel prints it ("S24_3LE"); -1 for any other.
int card_format_code(const char* name) noexcept;

// Lays the top bits of value into card_sample_bytes(format) bytes at out: the
// 24-bit formats' four-byte containers are sign-extended.
void card_sample_put(uint32_t format, int32_t value, uint8_t* out) noexcept;
// The sample at in, left-justified: its low bits below the format's width are 0.
int32_t card_sample_get(uint32_t format, const uint8_t* in) noexcept;

// A 16-bit sample left-justified, and a left-justified sample's top 16 bits.
inline int32_t widened(int16_t v) noexcept { return int32_t(uint32_t(uint16_t(v)) << 16); }
inline int16_t top16(int32_t v) noexcept { return int16_t(uint32_t(v) >> 16); }

}  // namespace host
