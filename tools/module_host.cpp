/*
 * Opens an audio module in steps, each of which must pass before the next uses its result: load,
 * find the descriptor, check tag and id, open the device. The device is stored only after the last
 * step, so after a failed first open device() is null and the destructor has nothing to close. The
 * free functions turn the module's log lines and status codes into text for error messages and
 * share no state with the class.
 */
#include "tools/module_host.h"

#include <dlfcn.h>

#include <cstring>

#include "host/log_control.h"

namespace harness {

module_host::~module_host() {
    if (dev_ != nullptr) dev_->common.close(&dev_->common);
    // The module stays mapped: the stand-ins may still hold its log text, and
    // unloading buys a tool that is about to exit nothing.
}

bool module_host::open(const std::string& path, std::string* why) {
    so_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (so_ == nullptr) {
        const char* error = dlerror();
        *why = "cannot load the module " + path + ": " + (error != nullptr ? error : "unknown error");
        return false;
    }
    // Clears any older error, so that the text read after a null dlsym belongs to this lookup. A
    // symbol can also be null without an error, hence the second wording below.
    dlerror();
    const auto* hmi = static_cast<const hw_module_t*>(dlsym(so_, "HMI"));
    if (hmi == nullptr) {
        const char* error = dlerror();
        *why = path + " is not an audio module: it has no descriptor HMI (" +
               (error != nullptr ? error : "the symbol is null") + ")";
        return false;
    }
    if (hmi->tag != HARDWARE_MODULE_TAG) {
        *why = path + ": HMI does not carry the hardware module tag";
        return false;
    }
    if (hmi->id == nullptr || std::strcmp(hmi->id, AUDIO_HARDWARE_MODULE_ID) != 0) {
        *why = path + ": HMI's id is \"" + (hmi->id != nullptr ? hmi->id : "") + "\", not \"" +
               AUDIO_HARDWARE_MODULE_ID + "\"";
        return false;
    }
    if (hmi->methods == nullptr || hmi->methods->open == nullptr) {
        *why = path + ": HMI has no open method";
        return false;
    }
    hw_device_t* device = nullptr;
    const int status = hmi->methods->open(hmi, AUDIO_HARDWARE_INTERFACE, &device);
    if (status != 0 || device == nullptr) {
        *why = std::string("the module refused to open its device \"") + AUDIO_HARDWARE_INTERFACE +
               "\": " + errno_text(status);
        return false;
    }
    // The cast relies on the platform's layout rule that common, the hw_device_t, is the first
    // member of audio_hw_device.
    dev_ = reinterpret_cast<audio_hw_device*>(device);
    return true;
}

char log_priority_letter(int priority) { return priority == 6 ? 'E' : priority == 3 ? 'D' : '?'; }

std::string log_line_text(const host::log_line& l) {
    std::string text = l.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Walks the whole log and lets each later line of priority 6 or above replace the one before.
std::string last_module_error() {
    std::string text;
    for (const host::log_line& l : host::log_lines())
        if (l.priority >= 6) text = log_line_text(l);
    return text;
}

std::string with_module_error(const std::string& what) {
    const std::string logged = last_module_error();
    return logged.empty() ? what : what + ": " + logged;
}

// The number keeps its sign but strerror needs it positive: -2 gives "-2 (No such file or
// directory)".
std::string errno_text(int negative) {
    return std::to_string(negative) + " (" + std::strerror(negative < 0 ? -negative : negative) + ")";
}

}  // namespace harness
