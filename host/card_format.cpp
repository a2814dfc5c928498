#include "host/card_format.h"

#include <cstring>

#include "host/export.h"

namespace host {

namespace {

// How a format lays a sample out: its bytes, how many of the value's top bits
// it holds, and whether the most significant byte comes first.
struct layout {
    const char* name;
    unsigned bytes;
    unsigned bits;
    bool big_endian;
};

// Indexed by the format's code (platform/pcm.h).
constexpr layout k_layouts[] = {
    {"S16_LE", 2, 16, false}, {"S32_LE", 4, 32, false},  {"S8", 1, 8, false},
    {"S24_LE", 4, 24, false}, {"S24_3LE", 3, 24, false}, {"S16_BE", 2, 16, true},
    {"S24_BE", 4, 24, true},  {"S24_3BE", 3, 24, true},  {"S32_BE", 4, 32, true},
};
constexpr uint32_t k_formats = sizeof k_layouts / sizeof k_layouts[0];

// The format's bits as an integer of its container, sign-extended to fill it.
uint32_t container_of(const layout& l, int32_t value) noexcept {
    const int32_t shifted = value >> (32 - l.bits);  // arithmetic: keeps the sign
    return uint32_t(shifted);
}

}  // namespace

HOST_API unsigned card_sample_bytes(uint32_t format) noexcept {
    return format < k_formats ? k_layouts[format].bytes : 0;
}

HOST_API unsigned card_sample_bits(uint32_t format) noexcept {
    return format < k_formats ? k_layouts[format].bits : 0;
}

HOST_API const char* card_format_name(uint32_t format) noexcept {
    return format < k_formats ? k_layouts[format].name : "";
}

HOST_API int card_format_code(const char* name) noexcept {
    for (uint32_t f = 0; f < k_formats; ++f)
        if (std::strcmp(name, k_layouts[f].name) == 0) return int(f);
    return -1;
}

HOST_API void card_sample_put(uint32_t format, int32_t value, uint8_t* out) noexcept {
    if (format >= k_formats) return;
    const layout& l = k_layouts[format];
    const uint32_t c = container_of(l, value);
    for (unsigned i = 0; i < l.bytes; ++i) {
        const uint8_t byte = uint8_t(c >> (8 * i));  // i: from the least significant
        out[l.big_endian ? l.bytes - 1 - i : i] = byte;
    }
}

HOST_API int32_t card_sample_get(uint32_t format, const uint8_t* in) noexcept {
    if (format >= k_formats) return 0;
    const layout& l = k_layouts[format];
    uint32_t c = 0;
    for (unsigned i = 0; i < l.bytes; ++i) c |= uint32_t(in[l.big_endian ? l.bytes - 1 - i : i]) << (8 * i);
    // The format's bits to the top; a container's sign-extension falls off.
    return int32_t(c << (32 - l.bits));
}

}  // namespace host
