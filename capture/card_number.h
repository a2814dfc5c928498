#pragma once

#include "core/device.h"

// Selects the USB card named by "/proc/asound/usb_audio_info" (its first 16
// bytes, read as atoi reads them; 0 when empty): stores it in the device's card,
// with device 0, under the device lock, and in *card. Returns 0; -EINVAL when the
// file cannot be opened or examined (nothing selected); the read's own result
// when the read fails (card 0 selected all the same). Each failure is logged.
int select_usb_card(usb_audio_device* adev, int* card);
