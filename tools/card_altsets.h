// The layouts a card offers, read from its stream description as the kernel
// prints it: each direction's section lists altsets, a "Format:" line (formats
// apart at spaces, tabs or CRs) and its next "Channels:" value. The harness's
// own reader, for the simulated card's offers and the profiles' summaries.
#pragma once

#include <string>
#include <vector>

#include "host/pcm_control.h"

namespace harness {

// The trimmed lines of the section headed "Playback:" or "Capture:", up to the
// next heading; none without that section.
std::vector<std::string> stream0_section(const std::string& stream0, const char* heading);

// The value after key ("Format:"), trimmed, when the trimmed line starts with it.
bool stream0_value(const std::string& line, const char* key, std::string* value);

// Each altset's formats that the PCM library names, with the altset's channel
// count, in the section's order; other formats ("SPECIAL", "FLOAT_LE") and an
// altset without a channel count are left out.
std::vector<host::card_altset> stream0_altsets(const std::string& stream0, bool capture);

}  // namespace harness
