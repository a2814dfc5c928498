#include "tools/audio_in.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "tools/file_names.h"

namespace harness {

namespace {

int16_t to_int16(float v) {
    const float scaled = std::nearbyint(v * 32768.0f);
    return int16_t(scaled > 32767.0f ? 32767.0f : scaled < -32768.0f ? -32768.0f : scaled);
}

// The frames a RIFF WAVE header promises: its data chunk's size over the
// block size. libsndfile trims its own count to what the file holds; this is
// what the writer said. 0 when it is not such a file or says no length.
uint64_t wav_header_frames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[12];
    if (!in.read(head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return 0;
    uint32_t block = 0;
    unsigned char chunk[8];
    while (in.read(reinterpret_cast<char*>(chunk), 8)) {
        const uint32_t size = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 |
                              uint32_t(chunk[6]) << 16 | uint32_t(chunk[7]) << 24;
        if (std::memcmp(chunk, "data", 4) == 0)
            return block == 0 || size == 0xffffffffu ? 0 : size / block;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 14) {
            unsigned char fmt[14];
            if (!in.read(reinterpret_cast<char*>(fmt), 14)) return 0;
            block = uint32_t(fmt[12]) | uint32_t(fmt[13]) << 8;
            in.seekg(std::streamoff(size - 14 + (size & 1)), std::ios::cur);
        } else {
            in.seekg(std::streamoff(size + (size & 1)), std::ios::cur);
        }
    }
    return 0;
}

// What the file's samples are, when that is not 16-bit PCM: they are made 16-bit.
std::string depth_of(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: return "8-bit";
    case SF_FORMAT_PCM_24: return "24-bit";
    case SF_FORMAT_PCM_32: return "32-bit";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    case SF_FORMAT_ULAW: return "8-bit mu-law";
    case SF_FORMAT_ALAW: return "8-bit A-law";
    default: return "";  // 16-bit, or a codec that decodes to 16 bits anyway
    }
}

// The faults libsndfile names only as "Format not recognised.": nothing there,
// a folder, an empty file. "" when the file can be given to it.
std::string unreadable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "cannot read " + path + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "cannot read " + path + ": it is a folder, not an audio file";
    if (access(path.c_str(), R_OK) != 0) return "cannot read " + path + ": " + std::strerror(errno);
    if (S_ISREG(st.st_mode) && st.st_size == 0) return "cannot read " + path + ": the file is empty";
    return "";
}

// A headerless file's layout: what -r and -c gave, the defaults for the rest.
SF_INFO headerless_info(uint32_t raw_rate, unsigned raw_channels, std::string* assumed) {
    SF_INFO info{};
    info.samplerate = int(raw_rate != 0 ? raw_rate : 44100);
    info.channels = int(raw_channels != 0 ? raw_channels : 2);
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    if (raw_rate == 0 || raw_channels == 0)
        *assumed = "S16_LE, " + std::to_string(info.samplerate) + " Hz, " +
                   std::to_string(info.channels) + (info.channels == 1 ? " channel" : " channels") +
                   (raw_rate == 0 && raw_channels == 0 ? " (no -r or -c given)"
                    : raw_rate == 0                    ? " (no -r given)"
                                                       : " (no -c given)");
    return info;
}

// Every sample, read as float so every format scales alike (floats beyond full
// scale clip). The libsndfile error that ended the read, 0 for none.
int read_samples(SNDFILE* f, audio* out) {
    std::vector<float> block(size_t(4096) * out->channels);
    out->samples.clear();
    for (;;) {
        const sf_count_t got = sf_readf_float(f, block.data(), 4096);
        if (got <= 0) break;
        for (size_t i = 0; i < size_t(got) * out->channels; ++i) out->samples.push_back(to_int16(block[i]));
    }
    return sf_error(f);
}

}  // namespace

bool is_headerless(const std::string& path) {
    return has_extension(path, ".raw") || has_extension(path, ".pcm");
}

bool read_audio(const std::string& path, uint32_t raw_rate, unsigned raw_channels, audio* out,
                read_notes* notes, std::string* why) {
    *notes = read_notes{};
    *why = unreadable(path);
    if (!why->empty()) return false;
    const bool raw = is_headerless(path);
    SF_INFO info = raw ? headerless_info(raw_rate, raw_channels, &notes->assumed) : SF_INFO{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        *why = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(f);
        *why = path + ": no channels or rate in its header";
        return false;
    }
    out->rate = uint32_t(info.samplerate);
    out->channels = unsigned(info.channels);
    notes->depth = depth_of(info.format);
    const int error = read_samples(f, out);
    const std::string text = error != 0 ? sf_strerror(f) : "";
    sf_close(f);
    if (error != 0 && out->samples.empty()) {
        *why = "cannot read " + path + ": " + text;
        return false;
    }
    if (out->samples.empty()) {
        *why = path + " holds no audio";
        return false;
    }
    const uint64_t read = out->frames();
    const uint64_t promised =
        raw ? 0 : std::max<uint64_t>(uint64_t(info.frames), wav_header_frames(path));
    if (promised > read || error != 0) {
        notes->short_by = "header says " + std::to_string(promised) + " frames, read " +
                          std::to_string(read) +
                          (error != 0 ? " (the rest cannot be decoded: " + text + ")" : "");
    }
    return true;
}

}  // namespace harness
