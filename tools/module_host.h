// Loads the module the way the audio service does: dlopen, the descriptor HMI,
// its tag and id, and the device "audio_hw_if" through its methods.
#pragma once

#include <string>

#include "platform/audio.h"

namespace harness {

class module_host {
public:
    module_host() = default;
    ~module_host();
    module_host(const module_host&) = delete;
    module_host& operator=(const module_host&) = delete;

    // false with *why in plain words (the loader's own message among them).
    bool open(const std::string& path, std::string* why);
    audio_hw_device* device() const { return dev_; }

private:
    void* so_ = nullptr;
    audio_hw_device* dev_ = nullptr;
};

// The text of a negative errno, e.g. "-22 (Invalid argument)".
std::string errno_text(int negative);

}  // namespace harness
