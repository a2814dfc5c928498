#include "tools/audio_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace harness {

namespace {

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

int16_t to_int16(float v) {
    const float scaled = std::nearbyint(v * 32768.0f);
    return int16_t(scaled > 32767.0f ? 32767.0f : scaled < -32768.0f ? -32768.0f : scaled);
}

}  // namespace

bool read_audio(const std::string& path, uint32_t raw_rate, unsigned raw_channels, audio* out,
                std::string* why) {
    SF_INFO info{};
    if (ends_with(path, ".raw") || ends_with(path, ".pcm")) {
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
        const sf_count_t got = sf_readf_float(f, block.data(), 4096);
        if (got <= 0) break;
        for (size_t i = 0; i < size_t(got) * out->channels; ++i) out->samples.push_back(to_int16(block[i]));
    }
    const int error = sf_error(f);
    std::string text = error != 0 ? sf_strerror(f) : "";
    sf_close(f);
    if (error != 0) {
        *why = "cannot read " + path + ": " + text;
        return false;
    }
    if (out->samples.empty()) {
        *why = path + " holds no audio";
        return false;
    }
    return true;
}

std::string temporary_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + ".partial-" + std::to_string(getpid());
}

bool commit_file(const std::string& temporary, const std::string& path, std::string* why) {
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    *why = "cannot put " + path + " in place: " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
}

bool write_wav(const std::string& path, const audio& a, std::string* why) {
    const std::string temporary = temporary_name(path);
    SF_INFO info{};
    info.samplerate = int(a.rate);
    info.channels = int(a.channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        *why = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t frames = sf_count_t(a.frames());
    const bool whole = sf_writef_short(f, a.samples.data(), frames) == frames;
    const std::string text = whole ? "" : sf_strerror(f);
    if (sf_close(f) != 0 || !whole) {
        *why = "cannot write " + path + ": " + (text.empty() ? "closing failed" : text);
        unlink(temporary.c_str());
        return false;
    }
    return commit_file(temporary, path, why);
}

bool make_dirs(const std::string& dir, std::string* why) {
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = dir + " is not a folder";
        return false;
    }
    return true;
}

}  // namespace harness
