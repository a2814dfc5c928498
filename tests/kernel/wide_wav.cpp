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

}  // namespace wav_check
