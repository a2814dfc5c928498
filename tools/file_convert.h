// The tool's own conversion of a file into what the output stream takes:
// 16-bit stereo at 44100 Hz, with the project's converter.
#pragma once

#include <string>

#include "tools/audio.h"

namespace harness {

constexpr uint32_t k_stream_rate = 44100;

// Converts a in place; depth: what the file's samples were when not 16-bit
// ("24-bit"), "" otherwise. *said is the one line that tells what changed,
// empty when nothing did. false with *why (a rate the converter cannot take).
bool to_stream_format(audio* a, const std::string& depth, std::string* said, std::string* why);

// Converts interleaved samples of channels (1 or 2) from in_rate to out_rate
// with the project's converter, whole: the converter's delay is trimmed off the
// front and its tail flushed, so the result is in_frames x out/in frames long.
bool convert_rate(const audio& in, uint32_t out_rate, unsigned quality, audio* out,
                  std::string* why);

}  // namespace harness
