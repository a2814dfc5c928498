// The write path: a write in standby starts the card, then every write reaches
// it, converted from 44100 Hz to the card's rate when the two differ.
#include <errno.h>
#include <stdlib.h>

#include "caps/usb_caps.h"
#include "core/card_layout.h"
#include "core/frame_size.h"
#include "core/log_macros.h"
#include "core/pacing.h"
#include "playback/out_stream.h"

namespace {

constexpr uint32_t kConverterChannels = 2;  // the service's data are always stereo
constexpr size_t kStereoFrameBytes = 4;
constexpr size_t kBufferAlignment = 16;  // the converter's output, as malloc aligns it

// Room for what one converter call makes of a whole chunk (or of 1024 frames,
// whichever is more), so a write of that size reaches the card in one pcm_write.
size_t conversion_frames(uint32_t card_rate) {
    const uint64_t rate = card_rate;
    const uint64_t in = out_chunk_frames(card_rate) > 1024 ? out_chunk_frames(card_rate) : 1024;
    const uint64_t room = (in * rate + pcm_out_config.rate - 1) / pcm_out_config.rate + 1;
    return static_cast<size_t>(room > 1024 ? room : 1024);
}

// Reads the card's playback section into config. The parser sets the channel
// count before some of its failures, and the rate and layout only on success.
int read_playback_caps(usb_stream_out* out, int card) {
    uint32_t channels = out->config.channels;
    uint32_t rate = out->config.rate;
    card_layout layout{};
    const int status = get_usb_capabilities("Playback", &channels, &rate, card, &layout);
    out->config.channels = channels;
    if (status != 0) return status;
    out->config.channels = layout.channels;
    out->config.format = layout.format;
    __atomic_store_n(&out->config.rate, rate, __ATOMIC_RELAXED);
    return 0;
}

card_layout card_layout_of(const usb_stream_out* out) { return {out->config.format, out->config.channels}; }

// Makes the converter and the buffer this start needs. A start at the rate and
// layout of the one before keeps them, the converter reset through its slot, so
// no converter is made under the locks; anything else releases the old ones first.
int prepare_conversion(usb_stream_out* out) {
    const card_layout layout = card_layout_of(out);
    const bool convert = out->config.rate != pcm_out_config.rate;
    if (out->buffer != nullptr && out->made_for_rate == out->config.rate &&
        out->made_for_layout.channels == layout.channels && out->made_for_layout.format == layout.format) {
        if (out->resampler != nullptr) out->resampler->reset(out->resampler);
        return 0;
    }
    out_release_conversion(out);
    if (!convert && card_takes_stream_frames(layout, kConverterChannels)) return 0;
    if (convert && create_resampler(pcm_out_config.rate, out->config.rate, kConverterChannels,
                                    RESAMPLER_QUALITY_DEFAULT, nullptr, &out->resampler) != 0) {
        out->resampler = nullptr;
        return -EINVAL;
    }
    // Laid out from its first frame on, a card frame wider than a stereo one ends
    // before the stereo frame after it begins when the stereo frames start this far in.
    const size_t frames = conversion_frames(out->config.rate);
    const size_t card_bytes = card_frame_bytes(layout);
    const size_t wider = card_bytes > kStereoFrameBytes ? (card_bytes - kStereoFrameBytes) * frames : 0;
    const size_t converted_at = (wider + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    out->buffer = static_cast<uint8_t*>(malloc(converted_at + frames * kStereoFrameBytes));
    if (out->buffer == nullptr) return -ENOMEM;
    out->converted = reinterpret_cast<int16_t*>(out->buffer + converted_at);
    out->buffer_frames = frames;
    out->made_for_rate = out->config.rate;
    out->made_for_layout = layout;
    return 0;
}

// Runs with both locks held; on success the stream is running.
int start_output_stream(usb_stream_out* out) {
    usb_audio_device* adev = out->dev;
    ALOGD("%s", "start_output_stream");
    if (adev->card < 0 || adev->device < 0) return -ENODEV;
    if ((adev->out_devices & AUDIO_DEVICE_OUT_USB_DEVICE) != 0 &&
        read_playback_caps(out, adev->card) != 0) {
        ALOGE("ERROR: Could not get playback capabilities from usb device");
        return -EINVAL;
    }
    const int status = prepare_conversion(out);
    if (status != 0) return status;

    out->pcm = pcm_open(static_cast<unsigned>(adev->card), static_cast<unsigned>(adev->device),
                        PCM_OUT, &out->config);
    if (out->pcm == nullptr || !pcm_is_ready(out->pcm)) {
        ALOGE("pcm_open() failed: %s", out->pcm != nullptr ? pcm_get_error(out->pcm) : "no handle");
        if (out->pcm != nullptr) pcm_close(out->pcm);
        out->pcm = nullptr;
        return -ENODEV;
    }
    out->standby = false;
    return 0;
}

// Puts every frame the write makes on the card, in order: the converter gets all
// of the input, in as many pieces as its output needs, and each piece is laid
// into the card's layout. Returns 0, the first error of a pcm_write, or -EIO
// when the converter stops taking input.
int write_frames(usb_stream_out* out, const int16_t* data, size_t frames) {
    if (out->buffer == nullptr)
        return pcm_write(out->pcm, data, static_cast<unsigned>(frames * kStereoFrameBytes));
    const card_layout layout = card_layout_of(out);
    const bool lay = !card_takes_stream_frames(layout, kConverterChannels);
    const size_t card_bytes = card_frame_bytes(layout);
    int status = 0;
    do {
        size_t used = frames;
        size_t made = out->buffer_frames;
        const int16_t* stereo = data;
        if (out->resampler != nullptr) {
            // The converter only reads its input, though the platform's slot is not const.
            out->resampler->resample_from_input(out->resampler, const_cast<int16_t*>(data), &used,
                                                out->converted, &made);
            stereo = out->converted;
        } else {
            used = made = frames < out->buffer_frames ? frames : out->buffer_frames;
        }
        if (lay) widen_to_card(stereo, made, layout, out->buffer);
        const int written = pcm_write(out->pcm, out->buffer, static_cast<unsigned>(made * card_bytes));
        if (status == 0) status = written;
        data += used * kConverterChannels;
        frames -= used;
        if (used == 0 && made == 0) {
            // A converter that takes nothing more: the frames it left never play,
            // and the write fails so that it is paced.
            if (frames > 0 && status == 0) status = -EIO;
            break;
        }
    } while (frames > 0);
    return status;
}

}  // namespace

void out_release_conversion(usb_stream_out* out) {
    if (out->resampler != nullptr) release_resampler(out->resampler);
    free(out->buffer);
    out->resampler = nullptr;
    out->buffer = nullptr;
    out->converted = nullptr;
    out->buffer_frames = 0;
}

// bytes of 16-bit stereo at 44100 Hz. Always returns bytes: when the card cannot
// be started, or the data do not all reach it, the write lasts the audio's
// length instead, sleeping with no lock held; a running stream stays on its PCM until standby.
// Takes the device lock, then the stream lock, each once.
ssize_t out_write(audio_stream_out* stream, const void* buffer, size_t bytes) noexcept {
    const uint64_t started_us = pace_clock_us();
    usb_stream_out* out = out_from(stream);
    const size_t frame_size = stream_frame_size(&stream->common);
    const size_t frames = bytes / frame_size;
    usb_audio_device* adev = out->dev;

    pthread_mutex_lock(&adev->lock);
    pthread_mutex_lock(&out->lock);
    if (out->standby && start_output_stream(out) != 0) {
        const uint64_t rest = pace_rest_us(started_us, &out->paced_until_us, bytes, frame_size, pcm_out_config.rate);
        pthread_mutex_unlock(&adev->lock);
        pthread_mutex_unlock(&out->lock);
        pace_sleep(rest);
        return static_cast<ssize_t>(bytes);
    }
    const int status = write_frames(out, static_cast<const int16_t*>(buffer), frames);
    // A card that fails every write would otherwise have the service spin.
    const uint64_t rest =
        status < 0 ? pace_rest_us(started_us, &out->paced_until_us, bytes, frame_size, pcm_out_config.rate) : 0;
    pthread_mutex_unlock(&out->lock);
    pthread_mutex_unlock(&adev->lock);
    if (status < 0) pace_sleep(rest);
    return static_cast<ssize_t>(bytes);
}

// Closes the card. The config, the converter and its buffer stay: the next start
// at the same rate and channel count resets the converter and uses them again.
// Returns 0.
int out_standby(audio_stream* stream) noexcept {
    usb_stream_out* out = reinterpret_cast<usb_stream_out*>(stream);
    usb_audio_device* adev = out->dev;
    pthread_mutex_lock(&adev->lock);
    pthread_mutex_lock(&out->lock);
    ALOGD("******%s******", "out_standby");
    if (!out->standby) {
        pcm_close(out->pcm);
        out->pcm = nullptr;
        out->standby = true;
    }
    pthread_mutex_unlock(&out->lock);
    pthread_mutex_unlock(&adev->lock);
    return 0;
}
