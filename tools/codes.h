// The platform's codes by name, for probe: formats, channel masks and device
// bits beside their numbers.
#pragma once

#include <cstdint>
#include <string>

namespace harness {

// "AUDIO_FORMAT_PCM_16_BIT"; "unknown" for a code not declared in platform/.
std::string format_name(int format);
// capture: an input stream's mask, else an output stream's.
std::string channel_mask_name(uint32_t mask, bool capture);
// The named bits joined by " | ", any others in hex: "AUDIO_DEVICE_OUT_USB_DEVICE | 0x1000000".
std::string devices_name(uint32_t devices);

}  // namespace harness
