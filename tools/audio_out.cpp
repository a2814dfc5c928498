#include "tools/audio_out.h"

#include <sndfile.h>
#include <unistd.h>

#include <functional>

#include "tools/file_names.h"
#include "tools/output_files.h"

namespace harness {

namespace {

struct written_format {
    const char* extension;
    int format;
};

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

int format_for(const std::string& path) {
    for (const written_format& w : k_written)
        if (has_extension(path, w.extension)) return w.format;
    return 0;
}

// ".wav, .flac, ..."
std::string extensions() {
    std::string list;
    for (const written_format& w : k_written)
        list += (list.empty() ? "" : ", ") + std::string(w.extension);
    return list;
}

// Writes through libsndfile to the hidden name, then renames into place.
bool write_through(const std::string& path, SF_INFO info, const std::function<bool(SNDFILE*)>& write,
                   std::string* why) {
    const std::string temporary = temporary_name(path);
    SNDFILE* f = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        *why = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const bool whole = write(f);
    const std::string text = whole ? "" : sf_strerror(f);
    if (sf_close(f) != 0 || !whole) {
        *why = "cannot write " + path + ": " + (text.empty() ? "closing failed" : text);
        unlink(temporary.c_str());
        return false;
    }
    return commit_file(temporary, path, why);
}

}  // namespace

std::string unwritable_name(const std::string& path) {
    if (format_for(path) != 0) return "";
    const std::string extension = extension_of(path);
    if (extension.empty())
        return path + " has no extension to name its format (" + extensions() + ")";
    // libsndfile reads more than it writes here: an MP3 or Ogg file is named
    // plainly, it is just not among the formats written.
    return extension + " is not among the formats written here (" + extensions() + ")";
}

bool write_audio(const std::string& path, const audio& a, std::string* why) {
    SF_INFO info{};
    info.samplerate = int(a.rate);
    info.channels = int(a.channels);
    info.format = format_for(path);
    if (info.format == 0 || !sf_format_check(&info)) {
        *why = "cannot write " + path + ": " +
               (info.format == 0 ? unwritable_name(path)
                                 : "no such file holds " + std::to_string(a.channels) +
                                       " channels at " + std::to_string(a.rate) + " Hz");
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
    info.format = SF_FORMAT_WAV | (bits == 8    ? SF_FORMAT_PCM_U8
                                   : bits == 24 ? SF_FORMAT_PCM_24
                                   : bits == 32 ? SF_FORMAT_PCM_32
                                                : SF_FORMAT_PCM_16);
    if (channels == 0 || !sf_format_check(&info)) {
        *why = "cannot write " + path + ": no WAV holds " + std::to_string(channels) + " channels at " +
               std::to_string(rate) + " Hz";
        return false;
    }
    const auto frames = sf_count_t(samples.size() / channels);
    return write_through(
        path, info, [&](SNDFILE* f) { return sf_writef_int(f, samples.data(), frames) == frames; }, why);
}

}  // namespace harness
