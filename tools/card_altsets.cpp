#include "tools/card_altsets.h"

#include <cstdlib>
#include <sstream>

#include "host/card_format.h"

namespace harness {

namespace {

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool heading(const std::string& line) { return line == "Playback:" || line == "Capture:"; }

// A channel count as the kernel prints it: digits alone; false for anything else.
bool channel_count(const std::string& text, unsigned* channels) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long n = std::strtoul(text.c_str(), nullptr, 10);
    *channels = unsigned(n);
    return n == *channels;
}

}  // namespace

bool stream0_value(const std::string& line, const char* key, std::string* value) {
    const std::string k = key;
    if (line.compare(0, k.size(), k) != 0) return false;
    *value = trimmed(line.substr(k.size()));
    return true;
}

std::vector<std::string> stream0_section(const std::string& stream0, const char* title) {
    std::vector<std::string> lines;
    std::istringstream in(stream0);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (heading(line)) {
            if (inside) break;
            inside = line == title;
        } else if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<host::card_altset> stream0_altsets(const std::string& stream0, bool capture) {
    std::vector<host::card_altset> altsets;
    std::vector<pcm_format> pending;  // formats of Format: lines still waiting for their Channels:
    std::string value;
    for (const std::string& line : stream0_section(stream0, capture ? "Capture:" : "Playback:")) {
        if (stream0_value(line, "Format:", &value)) {
            std::istringstream names(value);
            std::string name;
            while (names >> name) {
                const int code = host::card_format_code(name.c_str());
                if (code >= 0) pending.push_back(pcm_format(code));
            }
        } else if (stream0_value(line, "Channels:", &value)) {
            unsigned channels = 0;
            if (channel_count(value, &channels))
                for (const pcm_format f : pending) altsets.push_back({f, channels});
            pending.clear();
        }
    }
    return altsets;
}

}  // namespace harness
