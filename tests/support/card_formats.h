// The tests' own knowledge of card layouts: the kernel's names of the PCM
// library's formats, and the altsets a stream description offers, read line by
// line as a person reads the file (not the module's way).
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pcm.h"

namespace korvane_test {

inline std::string format_name(pcm_format format) {
    static const char* const names[] = {"S16_LE", "S32_LE", "S8",     "S24_LE", "S24_3LE",
                                        "S16_BE", "S24_BE", "S24_3BE", "S32_BE"};
    const auto code = static_cast<unsigned>(format);
    return code < sizeof names / sizeof names[0] ? names[code] : "format " + std::to_string(code);
}

inline std::string layout_line(pcm_format format, uint32_t channels) {
    return "card layout: " + format_name(format) + ", " + std::to_string(channels) + " channels";
}

struct offered_altset {
    std::vector<std::string> formats;
    long channels = -1;  // -1: the altset gives none
};

// The altsets under the line that begins with section ("Playback:" or
// "Capture:"), up to the next such line.
inline std::vector<offered_altset> offered(const std::string& text, const std::string& section) {
    std::vector<offered_altset> altsets;
    std::istringstream lines(text);
    bool in_section = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t\xc2\xa0");
        const std::string trimmed = first == std::string::npos ? "" : line.substr(first);
        if (trimmed == "Playback:" || trimmed == "Capture:") in_section = trimmed == section;
        if (!in_section) continue;
        if (trimmed.rfind("Format:", 0) == 0) {
            altsets.emplace_back();
            std::istringstream words(trimmed.substr(7));
            for (std::string word; words >> word;) altsets.back().formats.push_back(word);
        } else if (trimmed.rfind("Channels:", 0) == 0 && !altsets.empty() && altsets.back().channels < 0) {
            altsets.back().channels = std::stol(trimmed.substr(9));
        }
    }
    return altsets;
}

}  // namespace korvane_test
