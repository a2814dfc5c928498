// A PCM WAV file that the PCM stand-in streams what reaches the card into, in
// the card's own sample width: 8, 16, 24 (any 24-bit format, packed) or 32 bits.
// Its rate, channel count and format come from the first handle that plays into
// it; the header's sizes are rewritten at every finalise() and when it closes,
// so the file is whole after any pcm_close. Thread-safe: its own lock guards the
// file, and nothing else is held while it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace host {

class wav_sink {
public:
    explicit wav_sink(std::string path) : path_(std::move(path)) {}
    ~wav_sink();
    wav_sink(const wav_sink&) = delete;
    wav_sink& operator=(const wav_sink&) = delete;

    // True when frames of this rate, channel count and format (platform/pcm.h's
    // code) belong in the file: the first claim fixes them, and a handle of
    // others is left out (said once on stderr).
    bool claim(uint32_t rate, uint32_t channels, uint32_t format) noexcept;
    // bytes are whole frames of the claimed layout, as the card got them. The
    // file is created at the first append; a failure to write is said once on stderr.
    void append(const void* bytes, size_t count) noexcept;
    void finalise() noexcept;

private:
    void write_header_locked() noexcept;
    bool write_samples_locked(const uint8_t* card_bytes, size_t count) noexcept;
    void fail_locked(const char* what) noexcept;

    std::mutex mutex_;
    std::string path_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    bool warned_format_ = false;
    bool warned_size_ = false;
    uint32_t rate_ = 0;
    uint32_t channels_ = 0;
    uint32_t format_ = 0;
    unsigned card_width_ = 0, wav_width_ = 0;  // bytes of a sample on the card, in the file
    uint64_t data_bytes_ = 0;
};

}  // namespace host
