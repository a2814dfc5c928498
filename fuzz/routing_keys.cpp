// The output stream's routing keys: set_parameters with any text stores exactly
// what the keys say in the device, and the start that follows survives whatever
// card and device they name.
#include <string>

#include "core/device.h"
#include "fuzz/fuzz_support.h"
#include "host/pcm_control.h"
#include "platform/utils.h"

extern "C" const audio_module HMI;

namespace {

audio_hw_device* device() {
    static audio_hw_device* dev = [] {
        const char playback[] = "Playback:\n  Channels: 2\n  Rates: 48000\n";
        for (int card = 0; card < 3; ++card)
            korvane_fuzz::write_file("card" + std::to_string(card) + "/stream0", playback, sizeof playback - 1);
        hw_device_t* common = nullptr;
        if (HMI.common.methods->open(&HMI.common, AUDIO_HARDWARE_INTERFACE, &common) != 0) abort();
        return reinterpret_cast<audio_hw_device*>(common);
    }();
    return dev;
}

// What the key should store, read by the platform's utility and strtol: the
// module's lookup buffer holds 31 characters.
bool expected(const std::string& text, const char* key, int* value) {
    str_parms* parms = str_parms_create_str(text.c_str());
    if (parms == nullptr) return false;
    char buffer[32];
    const bool present = str_parms_get_str(parms, key, buffer, sizeof buffer) >= 0;
    if (present) *value = korvane_fuzz::decimal_of(buffer);
    str_parms_destroy(parms);
    return present;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string kv = text.substr(0, text.find('\0'));
    audio_hw_device* dev = device();
    int format = 0;
    uint32_t channels = 0, rate = 0;
    audio_stream_out* out = nullptr;
    FUZZ_CHECK(dev->open_output_stream(dev, AUDIO_DEVICE_OUT_USB_DEVICE, &format, &channels, &rate, &out) == 0);
    usb_audio_device* adev = adev_from(dev);
    int card = -1, pcm_device = -1;
    expected(kv, "card", &card);
    expected(kv, "device", &pcm_device);
    FUZZ_CHECK(out->common.set_parameters(&out->common, kv.c_str()) == 0);
    FUZZ_CHECK(adev->card == card && adev->device == pcm_device);

    const int16_t frames[4] = {1, 2, 3, 4};
    FUZZ_CHECK(out->write(out, frames, sizeof frames) == static_cast<ssize_t>(sizeof frames));
    dev->close_output_stream(dev, out);
    korvane_fuzz::forget_history();
    return 0;
}
