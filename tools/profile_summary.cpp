// One line about a card profile, from its stream description, for list.
#include <sstream>

#include "tools/card_profile.h"

namespace harness {

namespace {

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// "2 ch at 48000 Hz" for the first interface of a direction; "" when it has none.
std::string direction(const std::string& stream0, const char* heading) {
    const size_t at = stream0.find(heading);
    if (at == std::string::npos) return "";
    std::istringstream lines(stream0.substr(at + std::string(heading).size()));
    std::string line, channels, rates;
    while (std::getline(lines, line) && (channels.empty() || rates.empty())) {
        line = trimmed(line);
        if (line == "Playback:" || line == "Capture:") break;
        if (line.rfind("Channels:", 0) == 0 && channels.empty()) channels = trimmed(line.substr(9));
        if (line.rfind("Rates:", 0) == 0 && rates.empty()) rates = trimmed(line.substr(6));
    }
    return channels + " ch at " + rates + " Hz";
}

}  // namespace

std::string profile_summary(const card_profile& p) {
    std::string line = p.stream0.substr(0, p.stream0.find('\n'));
    line = trimmed(line.substr(0, line.find(" at usb-")));
    line += "; card " + std::to_string(p.card);
    const std::string out = direction(p.stream0, "Playback:"),
                      in = direction(p.stream0, "Capture:");
    if (!out.empty()) line += "; playback " + out;
    if (!in.empty()) line += "; capture " + in;
    for (const auto& kv : p.properties) line += "; sets " + kv.first + "=" + kv.second;
    return line;
}

}  // namespace harness
