/*
 * Turns the platform's numeric codes into text by comparing them with its constants. A format or
 * channel mask must match exactly or it becomes "unknown", while a device word is taken apart bit
 * by bit, so no set bit is lost.
 */
#include "tools/codes.h"

#include <cstdio>

#include "platform/audio.h"

namespace harness {

namespace {

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

}  // namespace

std::string format_name(int format) {
    return format == AUDIO_FORMAT_PCM_16_BIT ? "AUDIO_FORMAT_PCM_16_BIT" : "unknown";
}

std::string channel_mask_name(uint32_t mask, bool capture) {
    if (capture && mask == AUDIO_CHANNEL_IN_MONO) return "AUDIO_CHANNEL_IN_MONO";
    if (capture && mask == AUDIO_CHANNEL_IN_STEREO) return "AUDIO_CHANNEL_IN_STEREO";
    if (!capture && mask == AUDIO_CHANNEL_OUT_STEREO) return "AUDIO_CHANNEL_OUT_STEREO";
    return "unknown";
}

std::string devices_name(uint32_t devices) {
    std::string text;
    if ((devices & AUDIO_DEVICE_OUT_USB_DEVICE) != 0) text = "AUDIO_DEVICE_OUT_USB_DEVICE";
    // Shifting past bit 31 leaves 0, which ends the loop.
    for (uint32_t bit = 1; bit != 0; bit <<= 1)
        if ((devices & bit) != 0 && bit != AUDIO_DEVICE_OUT_USB_DEVICE)
            text += (text.empty() ? "" : " | ") + hex(bit);
    return text.empty() ? "none" : text;
}

}  // namespace harness
