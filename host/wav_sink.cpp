/*
 * Streams card samples into a WAV file whose header is written first with zero sizes and corrected
 * later. claim() must succeed before append() does anything, since it fixes the layout and both
 * sample widths. append() creates the file, caps the data at what 32-bit sizes can hold, and has
 * write_samples_locked convert card samples to file samples. finalise() rewrites the header from
 * data_bytes_. The first failure sets failed_, after which append() and finalise() do nothing.
 */
#include "host/wav_sink.h"

#include <cerrno>
#include <cstring>

#include "host/card_format.h"

namespace host {

namespace {

constexpr size_t k_header_bytes = 44;
// RIFF sizes are 32-bit and count the 36 header bytes after the size field.
constexpr uint64_t k_max_data_bytes = 0xFFFFFFFFu - 36;

// Stores the low 16 bits byte by byte, so the file is little-endian whatever the host's byte
// order.
void put_u16(unsigned char* at, uint32_t v) noexcept {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void put_u32(unsigned char* at, uint32_t v) noexcept {
    put_u16(at, v & 0xFFFF);
    put_u16(at + 2, v >> 16);
}

}  // namespace

// finalise() takes the mutex itself, so it must not be held here, and it has to run while the file
// is still open.
wav_sink::~wav_sink() {
    finalise();
    if (file_ != nullptr) std::fclose(file_);
}

bool wav_sink::claim(uint32_t rate, uint32_t channels, uint32_t format) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    // A rate of 0 marks the sink as unclaimed. A refused layout leaves it so, and a later handle
    // can still claim it.
    if (rate_ == 0) {
        // The header holds the block size in 16 bits and the byte rate in 32.
        const uint64_t block = uint64_t(channels) * (card_sample_bits(format) / 8);
        if (rate == 0 || block == 0 || block > 0xFFFF || block * rate > 0xFFFFFFFFu) {
            std::fprintf(stderr, "pcm stand-in: %s cannot hold %u Hz x %u of %s\n", path_.c_str(),
                         rate, channels, card_format_name(format));
            return false;
        }
        rate_ = rate;
        channels_ = channels;
        format_ = format;
        // The two widths can differ: if a 24-bit sample takes 4 bytes on the card, it still takes
        // 3 in the file.
        card_width_ = card_sample_bytes(format);
        wav_width_ = card_sample_bits(format) / 8;
        return true;
    }
    if (rate == rate_ && channels == channels_ && format == format_) return true;
    if (!warned_format_) {
        warned_format_ = true;
        std::fprintf(stderr,
                     "pcm stand-in: %s keeps %u Hz x %u of %s; a %u Hz x %u stream of %s is left out\n",
                     path_.c_str(), rate_, channels_, card_format_name(format_), rate, channels,
                     card_format_name(format));
    }
    return false;
}

void wav_sink::append(const void* bytes, size_t count) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || rate_ == 0) return;
    if (file_ == nullptr) {
        file_ = std::fopen(path_.c_str(), "wb");
        if (file_ == nullptr) return fail_locked("cannot create it");
        write_header_locked();
        if (failed_) return;
    }
    const uint64_t card_block = uint64_t(channels_) * card_width_;
    const uint64_t wav_block = uint64_t(channels_) * wav_width_;
    // Room is counted in whole file blocks, then expressed in card bytes, so a frame is never
    // split at the limit. With 12 bytes left, 6-byte file blocks and 8-byte card blocks, room is 2
    // * 8 = 16.
    const uint64_t room = (k_max_data_bytes - data_bytes_) / wav_block * card_block;
    if (count > room && !warned_size_) {
        warned_size_ = true;
        std::fprintf(stderr, "pcm stand-in: %s is full at 4 GiB; later frames are left out\n",
                     path_.c_str());
    }
    const size_t n = count < room ? count : size_t(room);
    if (n > 0 && !write_samples_locked(static_cast<const uint8_t*>(bytes), n)) {
        return fail_locked("cannot write it");
    }
    // Counted in file bytes and only after a full write: 16 card bytes of 4-byte samples add 4 * 3
    // = 12.
    data_bytes_ += n / card_width_ * wav_width_;
}

// A WAV sample is little-endian, the value's top bits in the sample's width;
// 8-bit WAV samples alone are unsigned, offset by 128.
bool wav_sink::write_samples_locked(const uint8_t* card_bytes, size_t count) noexcept {
    uint8_t out[4096];
    size_t used = 0;
    for (size_t at = 0; at < count; at += card_width_) {
        const uint32_t v = uint32_t(card_sample_get(format_, card_bytes + at));
        // Low byte first: for 3 bytes the shifts are 8, 16 and 24, so 0x12345600 is stored as 56
        // 34 12.
        for (unsigned i = 0; i < wav_width_; ++i) out[used++] = uint8_t(v >> (32 - 8 * (wav_width_ - i)));
        if (wav_width_ == 1) out[used - 1] ^= 0x80;
        // Flushes when a further 4-byte sample, the widest, might not fit, and after the last
        // sample so that nothing stays in the buffer.
        if (used + 4 > sizeof out || at + card_width_ >= count) {
            if (std::fwrite(out, 1, used, file_) != used) return false;
            used = 0;
        }
    }
    return true;
}

void wav_sink::finalise() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == nullptr || failed_) return;
    write_header_locked();
}

// Needs mutex_ held. The casts and products fit their fields because claim() bounds the block size
// and byte rate, and append() bounds data_bytes_.
void wav_sink::write_header_locked() noexcept {
    unsigned char h[k_header_bytes];
    const uint32_t data = uint32_t(data_bytes_);
    const uint32_t block = channels_ * wav_width_;
    std::memcpy(h, "RIFF", 4);
    put_u32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);  // the size of a PCM format chunk
    put_u16(h + 20, 1);   // integer PCM
    put_u16(h + 22, channels_);
    put_u32(h + 24, rate_);
    put_u32(h + 28, rate_ * block);
    put_u16(h + 32, block);
    put_u16(h + 34, wav_width_ * 8);
    std::memcpy(h + 36, "data", 4);
    put_u32(h + 40, data);
    // The seek back to the end lets the next append continue after the data instead of overwriting
    // it. The flush hands the file to the system while it stays open.
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h ||
        std::fseek(file_, 0, SEEK_END) != 0 || std::fflush(file_) != 0) {
        fail_locked("cannot write its header");
    }
}

// Prints only the first failure. The header on disk then keeps the sizes last written to it.
void wav_sink::fail_locked(const char* what) noexcept {
    if (!failed_) {
        std::fprintf(stderr, "pcm stand-in: WAV %s: %s (%s)\n", path_.c_str(), what,
                     errno != 0 ? std::strerror(errno) : "no error code");
    }
    failed_ = true;
}

}  // namespace host
