// A card profile: a folder holding the card's stream description ("stream0"),
// optionally its card number ("usb_audio_info", as the kernel's file; 1 when
// absent), platform properties the card needs ("properties", key=value
// lines) and, for a simulated loop cable, its delay ("loopback": milliseconds).
// The tool presents it to the module as the kernel's files.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace harness {

struct card_profile {
    std::string label;  // as the user named it
    std::string dir;
    std::string stream0;
    int card = 1;
    std::vector<std::pair<std::string, std::string>> properties;
    double loop_ms = -1;  // the simulated card's capture hears its playback this much later; -1: no loop
    bool playback() const;
    bool capture() const;
};

// name: a shipped profile's name, or a folder (anything with a '/', or an
// existing folder). false with *why naming what is wrong.
bool load_profile(const std::string& name, card_profile* out, std::string* why);
// The real card's own description, for a real card that has no profile.
bool load_real_card(int card, card_profile* out, std::string* why);
// The shipped profiles' names, sorted.
std::vector<std::string> shipped_profiles();

// A private folder laid out as "/proc/asound" holds the profile while this
// lives, and the module is served from it; the properties are set too.
class presented_card {
public:
    presented_card() = default;
    ~presented_card();
    presented_card(const presented_card&) = delete;
    presented_card& operator=(const presented_card&) = delete;

    // Presented as card number card; false with *why.
    bool present(const card_profile& profile, int card, std::string* why);

private:
    std::string root_;
    int card_ = -1;
};

}  // namespace harness
