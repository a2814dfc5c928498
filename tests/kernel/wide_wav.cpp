#include "tests/kernel/wide_wav.h"

#include <sndfile.h>

namespace wav_check {

bool read_wide(const std::string& path, wide_audio* out, std::string* why) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        *why = path + ": " + sf_strerror(nullptr);
        return false;
    }
    out->rate = uint32_t(info.samplerate);
    out->channels = unsigned(info.channels);
    out->samples.assign(size_t(info.frames) * out->channels, 0);
    // libsndfile scales integer PCM of every width to the full 32 bits, exactly.
    const sf_count_t got = sf_readf_int(f, out->samples.data(), info.frames);
    sf_close(f);
    out->samples.resize(size_t(got) * out->channels);  // a short file is judged as it is
    return true;
}

bool write_wide(const std::string& path, const wide_audio& a, unsigned bits, std::string* why) {
    const int subtype = bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32;
    SF_INFO info{};
    info.samplerate = int(a.rate);
    info.channels = int(a.channels);
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        *why = path + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t frames = sf_count_t(a.frames());
    const bool whole = sf_writef_int(f, a.samples.data(), frames) == frames;
    if (sf_close(f) != 0 || !whole) {
        *why = path + ": cannot write";
        return false;
    }
    return true;
}

}  // namespace wav_check
