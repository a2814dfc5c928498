// One line about a card profile, from its stream description, for list.
#include "tools/profile_summary.h"

#include <cstdio>

#include "tools/card_altsets.h"

namespace harness {

namespace {

// The value after key on the first line of lines that starts with it; "".
std::string first_value(const std::vector<std::string>& lines, const char* key) {
    std::string value;
    for (const std::string& line : lines)
        if (stream0_value(line, key, &value)) return value;
    return "";
}

// "S16_LE, 2 ch at 48000 Hz" for the first altset of a direction; "" when it has none.
std::string direction(const std::string& stream0, const char* heading) {
    const std::vector<std::string> lines = stream0_section(stream0, heading);
    if (lines.empty()) return "";
    const std::string formats = first_value(lines, "Format:");
    return (formats.empty() ? "" : formats + ", ") + first_value(lines, "Channels:") + " ch at " +
           first_value(lines, "Rates:") + " Hz";
}

}  // namespace

std::string profile_summary(const card_profile& p) {
    std::string line = p.stream0.substr(0, p.stream0.find('\n'));
    line = line.substr(0, line.find(" at usb-"));
    line = line.substr(0, line.find_last_not_of(" \t\r") + 1);
    line += "; card " + std::to_string(p.card);
    const std::string out = direction(p.stream0, "Playback:"),
                      in = direction(p.stream0, "Capture:");
    if (!out.empty()) line += "; playback " + out;
    if (!in.empty()) line += "; capture " + in;
    for (const auto& kv : p.properties) line += "; sets " + kv.first + "=" + kv.second;
    if (p.loop_ms >= 0) {
        char loop[64];
        std::snprintf(loop, sizeof loop, "; playback looped back to capture after %g ms", p.loop_ms);
        line += loop;
    }
    return line;
}

}  // namespace harness
