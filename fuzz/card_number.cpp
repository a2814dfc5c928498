// The card-number file: any content gives either an input stream on the card
// its first 16 bytes name, or a negative error and no stream.
#include <cerrno>
#include <string>

#include "core/device.h"
#include "fuzz/fuzz_support.h"

extern "C" const audio_module HMI;

namespace {

constexpr int kCards = 10;  // cards 0 to 9 have a capture section

// The initialiser runs once, on the first input: the card files and the open device then serve
// every later input, and only usb_audio_info is rewritten.
audio_hw_device* device() {
    static audio_hw_device* dev = [] {
        const char capture[] = "Capture:\n  Channels: 1\n  Rates: 48000\n";
        for (int card = 0; card < kCards; ++card)
            korvane_fuzz::write_file("card" + std::to_string(card) + "/stream0", capture, sizeof capture - 1);
        hw_device_t* common = nullptr;
        if (HMI.common.methods->open(&HMI.common, AUDIO_HARDWARE_INTERFACE, &common) != 0) abort();
        return reinterpret_cast<audio_hw_device*>(common);
    }();
    return dev;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    audio_hw_device* dev = device();
    korvane_fuzz::write_file("usb_audio_info", data, size);
    const std::string head(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
    // A zero byte ends the number early; without one, find gives npos and substr keeps all of
    // head. An empty file reads as 0, so it must open card 0.
    const int32_t card = korvane_fuzz::decimal_of(head.substr(0, head.find('\0')));

    int format = 0;
    uint32_t channels = 0, rate = 48000;
    // A non-null marker, never dereferenced: the null check after a refused open passes only if
    // the call itself cleared the pointer.
    audio_stream_in* in = reinterpret_cast<audio_stream_in*>(&format);
    const int status = dev->open_input_stream(dev, 0, &format, &channels, &rate, 0, &in);
    FUZZ_CHECK(status <= 0);
    // Checked before the status is looked at: the number must be stored even when no such card
    // exists.
    FUZZ_CHECK(adev_from(dev)->card == card && adev_from(dev)->device == 0);
    if (card >= 0 && card < kCards) {
        FUZZ_CHECK(status == 0 && in != nullptr);
        FUZZ_CHECK(channels == AUDIO_CHANNEL_IN_MONO && rate == 48000);
        // 480 mono samples, 10 ms at 48000 Hz.
        int16_t samples[480];
        FUZZ_CHECK(in->read(in, samples, sizeof samples) == static_cast<ssize_t>(sizeof samples));
        // The device outlives this input, so the stream has to be closed here.
        dev->close_input_stream(dev, in);
    } else {
        FUZZ_CHECK(status == -EINVAL && in == nullptr);
    }
    korvane_fuzz::forget_history();
    return 0;
}
