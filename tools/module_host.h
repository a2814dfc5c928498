// Loads the module the way the audio service does: dlopen, the descriptor HMI,
// its tag and id, and the device "audio_hw_if" through its methods.
#pragma once

#include <string>

#include "host/log_control.h"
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

// The module's log lines as logcat shows them: the priority's letter ('D', 'E'),
// the text without its line end.
char log_priority_letter(int priority);
std::string log_line_text(const host::log_line& l);
// The module's last error line, for a failure that the module logged; "" for none.
std::string last_module_error();
// what, then ": " and the module's last error line when it logged one.
std::string with_module_error(const std::string& what);

// The text of a negative errno, e.g. "-22 (Invalid argument)".
std::string errno_text(int negative);

}  // namespace harness
