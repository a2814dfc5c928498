// The exported names: the module descriptor, the default PCM configurations and
// the null effect UUID. All of it is constant data.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "core/device.h"
#include "core/export.h"

// Fills the device's slots; defined beside them.
void adev_fill_slots(usb_audio_device* adev, const hw_module_t* module);

namespace {

int adev_open(const hw_module_t* module, const char* name, hw_device_t** device) noexcept {
    if (name == nullptr || device == nullptr || strcmp(name, AUDIO_HARDWARE_INTERFACE) != 0)
        return -EINVAL;
    auto* adev = static_cast<usb_audio_device*>(calloc(1, sizeof(usb_audio_device)));
    if (adev == nullptr) return -ENOMEM;
    pthread_mutex_init(&adev->lock, nullptr);
    adev_fill_slots(adev, module);
    *device = &adev->hw_device.common;
    return 0;
}

const hw_module_methods_t hal_module_methods = {adev_open};

const effect_uuid_t effect_uuid_null = {
    0xec7178ec, 0xe5e1, 0x4432, 0xa3f4, {0x46, 0x57, 0xe6, 0x79, 0x52, 0x10}};

}  // namespace

KORVANE_EXPORT const audio_module HMI = {
    {
        HARDWARE_MODULE_TAG,
        1,  // version_major
        0,  // version_minor
        AUDIO_HARDWARE_MODULE_ID,
        "USB audio HW HAL",
        "Korvane",
        &hal_module_methods,
        nullptr,  // dso
        {},       // reserved
    },
};

KORVANE_EXPORT const pcm_config pcm_out_config = {2, 44100, 1024, 4, PCM_FORMAT_S16_LE, 0, 0, 0, 0};
KORVANE_EXPORT const pcm_config pcm_in_config = {1, 44100, 1024, 4, PCM_FORMAT_S16_LE, 0, 0, 0, 0};

KORVANE_EXPORT const effect_uuid_t* const EFFECT_UUID_NULL = &effect_uuid_null;
KORVANE_EXPORT const char* const EFFECT_UUID_NULL_STR = "ec7178ec-e5e1-4432-a3f4-4657e6795210";
