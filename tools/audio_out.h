// Audio files the harness writes, through libsndfile: 16-bit in the format the
// name's extension names, or a WAV of a card's own width. Each appears under
// its name only once it is whole (output_files.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/audio.h"

namespace harness {

// Why write_audio cannot write a file of this name, naming the extensions it
// can ("writes .wav, .flac, ...; not .mp3"); "" when it can.
std::string unwritable_name(const std::string& path);

// Writes 16-bit audio in the format path's extension names (.wav, .flac, ...).
// false with *why; nothing is left under path then.
bool write_audio(const std::string& path, const audio& a, std::string* why);

// A WAV of left-justified 32-bit samples (interleaved) in a sample width of 8,
// 16, 24 or 32 bits, each sample's top bits: what a card got, in its own width.
// false with *why.
bool write_wide_wav(const std::string& path, uint32_t rate, unsigned channels, unsigned bits,
                    const std::vector<int32_t>& samples, std::string* why);

}  // namespace harness
