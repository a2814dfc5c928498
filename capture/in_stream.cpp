// The input stream's open and close and its fixed answers. The open does all the
// discovery capture needs: the card's number, its capture section, the converter.
#include <errno.h>
#include <stdlib.h>

#include "caps/usb_caps.h"
#include "capture/card_number.h"
#include "capture/in_stream.h"
#include "core/card_layout.h"
#include "core/frame_size.h"
#include "core/log_macros.h"

namespace {

uint32_t in_get_sample_rate(const audio_stream* stream) noexcept {
    return reinterpret_cast<const usb_stream_in*>(stream)->requested_rate;
}
int in_set_sample_rate(audio_stream*, uint32_t) noexcept { return 0; }
uint32_t in_get_channels(const audio_stream* stream) noexcept {
    const auto* in = reinterpret_cast<const usb_stream_in*>(stream);
    return in->channels == 1 ? AUDIO_CHANNEL_IN_MONO : AUDIO_CHANNEL_IN_STEREO;
}
int in_get_format(const audio_stream*) noexcept { return AUDIO_FORMAT_PCM_16_BIT; }
int in_set_format(audio_stream*, int) noexcept { return 0; }
int in_dump(const audio_stream*, int) noexcept { return 0; }
int in_set_parameters(audio_stream*, const char*) noexcept { return 0; }
int in_add_audio_effect(const audio_stream*, void*) noexcept { return 0; }
int in_remove_audio_effect(const audio_stream*, void*) noexcept { return 0; }
int in_set_gain(audio_stream_in*, float) noexcept { return 0; }
uint32_t in_get_input_frames_lost(audio_stream_in*) noexcept { return 0; }

// The caller releases the text.
char* in_get_parameters(const audio_stream*, const char*) noexcept {
    return static_cast<char*>(calloc(1, 1));
}

// One period at the card's rate, in bytes of the stream's frames, rounded up to 16 frames.
size_t in_get_buffer_size(const audio_stream* stream) noexcept {
    const auto* in = reinterpret_cast<const usb_stream_in*>(stream);
    const uint64_t frames = static_cast<uint64_t>(in->config.rate) * pcm_in_config.period_size /
                            pcm_in_config.rate;
    return static_cast<size_t>((frames + 15) / 16 * 16 * in->channels * 2);
}

void fill_slots(audio_stream_in* stream) {
    audio_stream& common = stream->common;
    common.get_sample_rate = in_get_sample_rate;
    common.set_sample_rate = in_set_sample_rate;
    common.get_buffer_size = in_get_buffer_size;
    common.get_channels = in_get_channels;
    common.get_format = in_get_format;
    common.set_format = in_set_format;
    common.standby = in_standby;
    common.dump = in_dump;
    common.set_parameters = in_set_parameters;
    common.get_parameters = in_get_parameters;
    common.add_audio_effect = in_add_audio_effect;
    common.remove_audio_effect = in_remove_audio_effect;
    stream->set_gain = in_set_gain;
    stream->read = in_read;
    stream->get_input_frames_lost = in_get_input_frames_lost;
}

void release_stream(usb_stream_in* in) {
    if (in->resampler != nullptr) release_resampler(in->resampler);
    free(in->buffer);
    free(in->card_buffer);
    pthread_mutex_destroy(&in->lock);
    free(in);
}

// Prepares the converter from the card's rate to the requested one, pulling one
// period at a time from the capture buffer.
int make_converter(usb_stream_in* in) {
    const size_t bytes = in->config.period_size * stream_frame_size(&in->stream.common);
    in->buffer = static_cast<int16_t*>(malloc(bytes));
    if (in->buffer == nullptr) return -ENOMEM;
    in->buf_provider.get_next_buffer = get_next_buffer;
    in->buf_provider.release_buffer = release_buffer;
    ALOGD("Create resampler for input stream");
    if (create_resampler(in->config.rate, in->requested_rate, in->channels,
                         RESAMPLER_QUALITY_DEFAULT, &in->buf_provider, &in->resampler) != 0) {
        in->resampler = nullptr;
        return -EINVAL;
    }
    return 0;
}

// Everything after the record exists; on failure the caller releases it.
int discover(usb_stream_in* in) {
    int card = 0;
    int status = select_usb_card(in->dev, &card);
    if (status != 0) return status;
    card_layout layout{};
    status = get_usb_capabilities("Capture", &in->channels, &in->config.rate, card, &layout);
    if (status != 0) {
        ALOGE("ERROR: Could not get capture capabilities from usb device");
        return status;
    }
    in->config.channels = layout.channels;
    in->config.format = layout.format;
    if (!card_takes_stream_frames(layout, in->channels)) {
        in->card_buffer = static_cast<uint8_t*>(malloc(in->config.period_size * card_frame_bytes(layout)));
        if (in->card_buffer == nullptr) return -ENOMEM;
    }
    return in->requested_rate == in->config.rate ? 0 : make_converter(in);
}

}  // namespace

// The requested format and channel mask are ignored; the rate is kept and
// reported back unchanged. No PCM is opened until the first read. Takes the
// device lock only while it selects the card.
int adev_open_input_stream(audio_hw_device* dev, uint32_t, int* format, uint32_t* channels,
                           uint32_t* sample_rate, uint32_t, audio_stream_in** stream_in) noexcept {
    if (format == nullptr || channels == nullptr || sample_rate == nullptr || stream_in == nullptr)
        return -EINVAL;
    // The converter and the pacing both divide by the requested rate.
    if (*sample_rate == 0) {
        ALOGE("ERROR: %s: a sample rate of 0 Hz cannot be recorded", "adev_open_input_stream");
        *stream_in = nullptr;
        return -EINVAL;
    }
    auto* in = static_cast<usb_stream_in*>(calloc(1, sizeof(usb_stream_in)));
    if (in == nullptr) {
        ALOGE("%s nomem error!!!! ", "adev_open_input_stream");
        return -ENOMEM;
    }
    pthread_mutex_init(&in->lock, nullptr);
    fill_slots(&in->stream);
    in->requested_rate = *sample_rate;
    in->config = pcm_in_config;
    in->channels = pcm_in_config.channels;
    in->dev = adev_from(dev);
    in->config.rate = in->requested_rate;

    const int status = discover(in);
    if (status != 0) {
        release_stream(in);
        *stream_in = nullptr;
        return status;
    }
    *format = AUDIO_FORMAT_PCM_16_BIT;
    *channels = in_get_channels(&in->stream.common);
    *sample_rate = in->requested_rate;
    in->standby = 1;
    *stream_in = &in->stream;
    return 0;
}

void adev_close_input_stream(audio_hw_device*, audio_stream_in* stream) noexcept {
    ALOGD("******%s******", "adev_close_input_stream");
    in_standby(&stream->common);
    release_stream(in_from(stream));
}
