// Audio files the harness reads, through libsndfile: any format it reads comes
// in as interleaved 16-bit samples, and what that changed is said.
#pragma once

#include <cstdint>
#include <string>

#include "tools/audio.h"

namespace harness {

// What a read found besides the samples, each "" when there is nothing to say.
struct read_notes {
    // A file shorter than its header promises, or whose end cannot be decoded:
    // "header says N frames, read M".
    std::string short_by;
    // The file's samples when they are not 16-bit PCM: "24-bit", "32-bit float".
    std::string depth;
    // A headerless file's layout taken by default: "S16_LE, 44100 Hz, 2 channels
    // (no -r or -c given)".
    std::string assumed;
};

// Whether the name is of a headerless file: .raw or .pcm.
bool is_headerless(const std::string& path);

// A headerless file is S16_LE at raw_rate and raw_channels (0: 44100 Hz, 2).
// false with *why naming the file and the fault. A short file yields what could
// be read, and notes->short_by says so.
bool read_audio(const std::string& path, uint32_t raw_rate, unsigned raw_channels, audio* out,
                read_notes* notes, std::string* why);

}  // namespace harness
