// WAV files as the cards hold them, any sample width: each sample in the top
// bits of a 32-bit value (a 16-bit sample s reads as s << 16), so files of
// different widths compare exactly and a sample's low bits stay visible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wav_check {

struct wide_audio {
    uint32_t rate = 0;
    unsigned channels = 0;
    std::vector<int32_t> samples;  // interleaved, top-aligned
    size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// false with *why naming the file. (tools/audio_out.h's write_wide_wav writes them.)
bool read_wide(const std::string& path, wide_audio* out, std::string* why);

}  // namespace wav_check
