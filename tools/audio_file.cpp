/*
 * Moves audio between files and memory through libsndfile. Reading turns any format into 16-bit
 * samples and compares the frames read with the count the header claims. Writing picks a format,
 * fills a temporary file beside the target and renames it only after a clean close, so both
 * writers share one path for failures. The output folder class remembers which folders it created
 * and takes the empty ones away at its end.
 */
#include "tools/audio_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <functional>

namespace harness {

namespace {

// Only the file's name is lowered, so tail must be lowercase: "A.WAV" matches ".wav". The cast to
// unsigned char is needed because tolower is undefined for negative char values.
bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

int16_t to_int16(float v) {
    const float scaled = std::nearbyint(v * 32768.0f);
    // The range is lopsided: -1.0 maps to -32768 exactly, but 1.0 would be 32768 and is held at
    // 32767.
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
    // Stays 0 until a fmt chunk has been seen, so a data chunk that comes first yields 0 rather
    // than a division by zero.
    uint32_t block = 0;
    unsigned char chunk[8];
    while (in.read(reinterpret_cast<char*>(chunk), 8)) {
        const uint32_t size = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 |
                              uint32_t(chunk[6]) << 16 | uint32_t(chunk[7]) << 24;
        // A data size of 176400 with 4-byte blocks promises 44100 frames; 0xffffffff is taken as
        // length unknown.
        if (std::memcmp(chunk, "data", 4) == 0)
            return block == 0 || size == 0xffffffffu ? 0 : size / block;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 14) {
            unsigned char fmt[14];
            if (!in.read(reinterpret_cast<char*>(fmt), 14)) return 0;
            block = uint32_t(fmt[12]) | uint32_t(fmt[13]) << 8;
            // 14 bytes are already consumed, so a 16-byte fmt chunk skips 2 more. RIFF pads
            // odd-sized chunks with one byte that the size leaves out, hence size & 1.
            in.seekg(std::streamoff(size - 14 + (size & 1)), std::ios::cur);
        } else {
            in.seekg(std::streamoff(size + (size & 1)), std::ios::cur);
        }
    }
    return 0;
}

}  // namespace

bool read_audio(const std::string& path, uint32_t raw_rate, unsigned raw_channels, audio* out,
                std::string* short_by, std::string* why) {
    short_by->clear();
    SF_INFO info{};
    const bool raw = ends_with(path, ".raw") || ends_with(path, ".pcm");
    // A headerless file cannot describe itself, so libsndfile needs the layout beforehand; for
    // other files info must go in zeroed and is filled by sf_open.
    if (raw) {
        info.samplerate = int(raw_rate != 0 ? raw_rate : 44100);
        info.channels = int(raw_channels != 0 ? raw_channels : 2);
        info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    }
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
    // Read as float so every format scales alike (floats beyond full scale clip).
    std::vector<float> block(size_t(4096) * out->channels);
    out->samples.clear();
    for (;;) {
        // The count is in frames, not samples, which is why block holds 4096 times the channels.
        const sf_count_t got = sf_readf_float(f, block.data(), 4096);
        if (got <= 0) break;
        for (size_t i = 0; i < size_t(got) * out->channels; ++i) out->samples.push_back(to_int16(block[i]));
    }
    // The error and its text must be taken before sf_close, which frees the handle.
    const int error = sf_error(f);
    std::string text = error != 0 ? sf_strerror(f) : "";
    sf_close(f);
    // A decoding error is fatal only when nothing was read; otherwise the samples are kept and
    // short_by tells of the loss.
    if (error != 0 && out->samples.empty()) {
        *why = "cannot read " + path + ": " + text;
        return false;
    }
    if (out->samples.empty()) {
        *why = path + " holds no audio";
        return false;
    }
    const uint64_t read = out->frames();
    // The larger count wins because libsndfile may already have trimmed its own: a WAV promising
    // 48000 frames but holding 47000 is still reported short. Raw files promise nothing.
    const uint64_t promised =
        raw ? 0 : std::max<uint64_t>(uint64_t(info.frames), wav_header_frames(path));
    if (promised > read || error != 0) {
        *short_by = "header says " + std::to_string(promised) + " frames, read " +
                    std::to_string(read) +
                    (error != 0 ? " (the rest cannot be decoded: " + text + ")" : "");
    }
    return true;
}

// For process 123, "out/a.wav" becomes "out/.a.wav.partial-123". Staying in the same folder keeps
// the later rename within one file system, and the process id keeps two runs apart.
std::string temporary_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + ".partial-" + std::to_string(getpid());
}

bool commit_file(const std::string& temporary, const std::string& path, std::string* why) {
    // rename replaces an existing file at path in one step. On failure the message is built before
    // unlink, which could change errno.
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    *why = "cannot put " + path + " in place: " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
}

namespace {

struct written_format {
    const char* extension;
    int format;
};

// Extensions must be lowercase for ends_with. This table also supplies the list shown in error
// messages, so a new row is enough to add a format.
constexpr written_format k_written[] = {
    {".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {".aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {".caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
    {".w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
    {".au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
    {".raw", SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE},
    {".pcm", SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE},
};

// 0 can mean "no such format" because each row's value is nonzero.
int format_for(const std::string& path) {
    for (const written_format& w : k_written)
        if (ends_with(path, w.extension)) return w.format;
    return 0;
}

}  // namespace

std::string writable_extensions() {
    std::string list;
    for (const written_format& w : k_written)
        list += (list.empty() ? "" : ", ") + std::string(w.extension);
    return list;
}

bool writable_name(const std::string& path) { return format_for(path) != 0; }

namespace {

// Writes through libsndfile to the hidden name, then renames into place.
bool write_through(const std::string& path, SF_INFO info, const std::function<bool(SNDFILE*)>& write,
                   std::string* why) {
    // The temporary name does not end in the audio extension, so the format has to come from info.
    const std::string temporary = temporary_name(path);
    SNDFILE* f = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        *why = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const bool whole = write(f);
    const std::string text = whole ? "" : sf_strerror(f);
    // Closing can fail too, as it finishes the header and flushes data, so it counts as part of
    // the write. The fault text was copied above while f was still open.
    if (sf_close(f) != 0 || !whole) {
        *why = "cannot write " + path + ": " + (text.empty() ? "closing failed" : text);
        unlink(temporary.c_str());
        return false;
    }
    return commit_file(temporary, path, why);
}

}  // namespace

bool write_audio(const std::string& path, const audio& a, std::string* why) {
    SF_INFO info{};
    info.samplerate = int(a.rate);
    info.channels = int(a.channels);
    info.format = format_for(path);
    if (info.format == 0 || !sf_format_check(&info)) {
        *why = "cannot write " + path + ": its name names no format written here (" +
               writable_extensions() + ")";
        return false;
    }
    const auto frames = sf_count_t(a.frames());
    return write_through(
        path, info, [&](SNDFILE* f) { return sf_writef_short(f, a.samples.data(), frames) == frames; }, why);
}

bool write_wide_wav(const std::string& path, uint32_t rate, unsigned channels, unsigned bits,
                    const std::vector<int32_t>& samples, std::string* why) {
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = int(channels);
    // Any width other than 8, 24 or 32 is written as 16 bits.
    info.format = SF_FORMAT_WAV | (bits == 8    ? SF_FORMAT_PCM_U8
                                   : bits == 24 ? SF_FORMAT_PCM_24
                                   : bits == 32 ? SF_FORMAT_PCM_32
                                                : SF_FORMAT_PCM_16);
    // Zero channels must be turned away here, before the division below.
    if (channels == 0 || !sf_format_check(&info)) {
        *why = "cannot write " + path + ": no WAV holds " + std::to_string(channels) + " channels at " +
               std::to_string(rate) + " Hz";
        return false;
    }
    // Rounds down, so samples that do not fill a last frame are dropped.
    const auto frames = sf_count_t(samples.size() / channels);
    return write_through(
        path, info, [&](SNDFILE* f) { return sf_writef_int(f, samples.data(), frames) == frames; }, why);
}

output_dir::~output_dir() {
    // Newest first, so children go before their parents; rmdir refuses a folder that holds
    // anything, and that refusal is ignored.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) rmdir(it->c_str());  // only if empty
}

// Tries each prefix in turn: "out/a/b" makes "out", "out/a", then "out/a/b". Starting at 1 skips
// the leading slash of an absolute path.
bool output_dir::make(const std::string& dir, std::string* why) {
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0777) == 0) {
            // Only folders this call really created are recorded, so ones that already existed are
            // not removed. After a failure partway, those already made stay listed for the
            // destructor.
            made_.push_back(part);
        } else if (errno != EEXIST) {
            *why = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    // EEXIST also comes back when a plain file has the name, so the result is checked; stat
    // follows links, so a link to a folder passes.
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = dir + " is not a folder";
        return false;
    }
    return true;
}

}  // namespace harness
