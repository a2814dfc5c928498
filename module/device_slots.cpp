// The device's slots. Everything but the stream opens and closes has a fixed
// answer, ignores its arguments and touches no state.
#include <errno.h>
#include <stdlib.h>

#include "capture/in_stream.h"
#include "core/device.h"
#include "playback/out_stream.h"

namespace {

constexpr uint32_t kSupportedDevices = AUDIO_DEVICE_OUT_USB_DEVICE | 0x1000000u;

uint32_t adev_get_supported_devices(const audio_hw_device*) noexcept { return kSupportedDevices; }
int adev_init_check(const audio_hw_device*) noexcept { return 0; }
int adev_set_voice_volume(audio_hw_device*, float) noexcept { return -ENOSYS; }
int adev_set_master_volume(audio_hw_device*, float) noexcept { return -ENOSYS; }
int adev_set_mode(audio_hw_device*, int) noexcept { return 0; }
int adev_set_mic_mute(audio_hw_device*, bool) noexcept { return -ENOSYS; }
int adev_get_mic_mute(const audio_hw_device*, bool*) noexcept { return -ENOSYS; }
// Routing keys belong to the output stream; sent to the device they change nothing.
int adev_set_parameters(audio_hw_device*, const char*) noexcept { return -ENOSYS; }
char* adev_get_parameters(const audio_hw_device*, const char*) noexcept { return nullptr; }
size_t adev_get_input_buffer_size(const audio_hw_device*, uint32_t, int, int) noexcept { return 0; }
int adev_dump(const audio_hw_device*, int) noexcept { return 0; }

// Releases the record only: the caller closes every stream first.
int adev_close(hw_device_t* device) noexcept {
    auto* adev = reinterpret_cast<usb_audio_device*>(device);
    pthread_mutex_destroy(&adev->lock);
    free(adev);
    return 0;
}

}  // namespace

void adev_fill_slots(usb_audio_device* adev, const hw_module_t* module) {
    hw_device_t& common = adev->hw_device.common;
    common.tag = HARDWARE_DEVICE_TAG;
    common.version = 0;
    common.module = module;
    common.close = adev_close;

    audio_hw_device& hw = adev->hw_device;
    hw.get_supported_devices = adev_get_supported_devices;
    hw.init_check = adev_init_check;
    hw.set_voice_volume = adev_set_voice_volume;
    hw.set_master_volume = adev_set_master_volume;
    hw.set_mode = adev_set_mode;
    hw.set_mic_mute = adev_set_mic_mute;
    hw.get_mic_mute = adev_get_mic_mute;
    hw.set_parameters = adev_set_parameters;
    hw.get_parameters = adev_get_parameters;
    hw.get_input_buffer_size = adev_get_input_buffer_size;
    hw.open_output_stream = adev_open_output_stream;
    hw.close_output_stream = adev_close_output_stream;
    hw.open_input_stream = adev_open_input_stream;
    hw.close_input_stream = adev_close_input_stream;
    hw.dump = adev_dump;
}
