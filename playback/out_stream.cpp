// The output stream's open and close, its fixed answers, its size and latency,
// and the routing keys.
#include <errno.h>
#include <stdlib.h>

#include "core/decimal.h"
#include "core/frame_size.h"
#include "core/log_macros.h"
#include "platform/utils.h"
#include "playback/out_stream.h"

namespace {

uint32_t out_get_sample_rate(const audio_stream*) noexcept { return pcm_out_config.rate; }
int out_set_sample_rate(audio_stream*, uint32_t) noexcept { return 0; }
uint32_t out_get_channels(const audio_stream*) noexcept { return AUDIO_CHANNEL_OUT_STEREO; }
int out_get_format(const audio_stream*) noexcept { return AUDIO_FORMAT_PCM_16_BIT; }
int out_set_format(audio_stream*, int) noexcept { return 0; }
int out_dump(const audio_stream*, int) noexcept { return 0; }
int out_add_audio_effect(const audio_stream*, void*) noexcept { return 0; }
int out_remove_audio_effect(const audio_stream*, void*) noexcept { return 0; }
int out_set_volume(audio_stream_out*, float, float) noexcept { return 0; }
int out_get_render_position(const audio_stream_out*, uint32_t*) noexcept { return -EINVAL; }

// The caller releases the text.
char* out_get_parameters(const audio_stream*, const char*) noexcept {
    return static_cast<char*>(calloc(1, 1));
}

// Bytes of one chunk: one period at the card's rate, in 44100 Hz stereo frames.
size_t out_get_buffer_size(const audio_stream* stream) noexcept {
    const auto* out = reinterpret_cast<const usb_stream_out*>(stream);
    return out_chunk_frames(out_card_rate(out)) * stream_frame_size(stream);
}

// Milliseconds of the card's buffer at the card's rate.
uint32_t out_get_latency(const audio_stream_out* stream) noexcept {
    const auto* out = reinterpret_cast<const usb_stream_out*>(stream);
    return pcm_out_config.period_size * pcm_out_config.period_count * 1000 / out_card_rate(out);
}

// Stores the routing keys "card" and "device" in the device; takes the device
// lock only. Values are not range-tested: a negative one keeps playback from
// starting until it is set again.
int out_set_parameters(audio_stream* stream, const char* kv_pairs) noexcept {
    usb_stream_out* out = reinterpret_cast<usb_stream_out*>(stream);
    ALOGD("******%s*****%s*", "out_set_parameters", kv_pairs != nullptr ? kv_pairs : "");
    // No text holds no keys; the platform's utility would read through a null one.
    if (kv_pairs == nullptr) return 0;
    str_parms* parms = str_parms_create_str(kv_pairs);
    if (parms == nullptr) return -ENOMEM;

    char value[32];
    usb_audio_device* adev = out->dev;
    pthread_mutex_lock(&adev->lock);
    if (str_parms_get_str(parms, "card", value, sizeof value) >= 0) adev->card = read_decimal(value);
    if (str_parms_get_str(parms, "device", value, sizeof value) >= 0)
        adev->device = read_decimal(value);
    pthread_mutex_unlock(&adev->lock);
    str_parms_destroy(parms);
    return 0;
}

void fill_slots(audio_stream_out* stream) {
    audio_stream& common = stream->common;
    common.get_sample_rate = out_get_sample_rate;
    common.set_sample_rate = out_set_sample_rate;
    common.get_buffer_size = out_get_buffer_size;
    common.get_channels = out_get_channels;
    common.get_format = out_get_format;
    common.set_format = out_set_format;
    common.standby = out_standby;
    common.dump = out_dump;
    common.set_parameters = out_set_parameters;
    common.get_parameters = out_get_parameters;
    common.add_audio_effect = out_add_audio_effect;
    common.remove_audio_effect = out_remove_audio_effect;
    stream->get_latency = out_get_latency;
    stream->set_volume = out_set_volume;
    stream->write = out_write;
    stream->get_render_position = out_get_render_position;
}

}  // namespace

// Any requested format, channel mask and rate is answered with the stream's own:
// 16-bit, stereo, 44100 Hz. Selects no card: that waits for the routing keys.
int adev_open_output_stream(audio_hw_device* dev, uint32_t devices, int* format,
                            uint32_t* channels, uint32_t* sample_rate,
                            audio_stream_out** stream_out) noexcept {
    if (format == nullptr || channels == nullptr || sample_rate == nullptr || stream_out == nullptr)
        return -EINVAL;
    auto* out = static_cast<usb_stream_out*>(calloc(1, sizeof(usb_stream_out)));
    if (out == nullptr) return -ENOMEM;
    pthread_mutex_init(&out->lock, nullptr);
    fill_slots(&out->stream);
    out->config = pcm_out_config;
    out->dev = adev_from(dev);
    out->standby = true;

    *format = AUDIO_FORMAT_PCM_16_BIT;
    *channels = AUDIO_CHANNEL_OUT_STEREO;
    *sample_rate = pcm_out_config.rate;

    usb_audio_device* adev = out->dev;
    pthread_mutex_lock(&adev->lock);
    adev->card = -1;
    adev->device = -1;
    adev->out_devices = devices;
    pthread_mutex_unlock(&adev->lock);

    *stream_out = &out->stream;
    return 0;
}

void adev_close_output_stream(audio_hw_device*, audio_stream_out* stream) noexcept {
    ALOGD("******%s******", "adev_close_output_stream");
    out_standby(&stream->common);
    usb_stream_out* out = out_from(stream);
    out_release_conversion(out);
    pthread_mutex_destroy(&out->lock);
    free(out);
}
