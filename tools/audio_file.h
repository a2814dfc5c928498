// Audio files through libsndfile: any format it reads comes in as interleaved
// 16-bit samples; what the tool writes is 16-bit, in the format its name's
// extension names (or a WAV of a card's own width), and appears under its name
// only once it is whole.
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
// false with *why naming the file and the fault. A file shorter than its header
// promises (or whose end cannot be decoded) yields what could be read, and
// *short_by says so ("header says N frames, read M"); it is empty otherwise.
bool read_audio(const std::string& path, uint32_t raw_rate, unsigned raw_channels, audio* out,
                std::string* short_by, std::string* why);

// The extensions write_audio knows, e.g. ".wav, .flac, ...".
std::string writable_extensions();
// Whether write_audio can write a file of this name.
bool writable_name(const std::string& path);

// Writes 16-bit audio in the format path's extension names (.wav, .flac, ...)
// to a hidden name beside path, then renames: a failure leaves nothing under
// path. false with *why.
bool write_audio(const std::string& path, const audio& a, std::string* why);

// A WAV of left-justified 32-bit samples (interleaved) in a sample width of 8,
// 16, 24 or 32 bits, each sample's top bits: what a card got, in its own width.
// Written as write_audio writes; false with *why.
bool write_wide_wav(const std::string& path, uint32_t rate, unsigned channels, unsigned bits,
                    const std::vector<int32_t>& samples, std::string* why);

// Renames a finished temporary file into place; removes it on failure.
bool commit_file(const std::string& temporary, const std::string& path, std::string* why);
// The hidden name beside path that write_wav and other writers use.
std::string temporary_name(const std::string& path);

// An output folder: made with its missing parents, and those it made removed
// again when it goes if they are still empty, so a run that failed or was
// stopped before it wrote anything leaves no empty folder behind.
class output_dir {
public:
    output_dir() = default;
    ~output_dir();
    output_dir(const output_dir&) = delete;
    output_dir& operator=(const output_dir&) = delete;

    // false with *why.
    bool make(const std::string& dir, std::string* why);

private:
    std::vector<std::string> made_;
};

}  // namespace harness
