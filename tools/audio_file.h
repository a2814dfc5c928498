// Audio files through libsndfile: any format it reads comes in as interleaved
// 16-bit samples; what the tool writes is a 16-bit WAV that appears under its
// name only once it is whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harness {

struct audio {
    uint32_t rate = 0;
    unsigned channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// A file ending in .raw or .pcm is headerless S16_LE at raw_rate and raw_channels.
// false with *why naming the file and the fault.
bool read_audio(const std::string& path, uint32_t raw_rate, unsigned raw_channels, audio* out,
                std::string* why);

// Writes to a hidden name beside path, then renames: a failure leaves nothing
// under path. false with *why.
bool write_wav(const std::string& path, const audio& a, std::string* why);

// Renames a finished temporary file into place; removes it on failure.
bool commit_file(const std::string& temporary, const std::string& path, std::string* why);
// The hidden name beside path that write_wav and other writers use.
std::string temporary_name(const std::string& path);

// Makes dir (and its parents) unless it exists; false with *why.
bool make_dirs(const std::string& dir, std::string* why);

}  // namespace harness
