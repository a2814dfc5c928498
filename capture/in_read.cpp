// The read path: a read in standby starts the capture PCM, then reads either
// straight from the card or through the converter, which pulls whole periods
// from the capture buffer through the stream's provider.
#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "capture/in_stream.h"
#include "core/card_layout.h"
#include "core/frame_size.h"
#include "core/log_macros.h"
#include "core/pacing.h"

namespace {

usb_stream_in* in_from_provider(resampler_buffer_provider* provider) {
    return reinterpret_cast<usb_stream_in*>(reinterpret_cast<char*>(provider) -
                                            offsetof(usb_stream_in, buf_provider));
}

// Runs with both locks held; on success the stream is running.
int start_input_stream(usb_stream_in* in) {
    const usb_audio_device* adev = in->dev;
    if (adev->card < 0 || adev->device < 0) {
        ALOGE("ERROR: Could not get usb card info");
        return -EINVAL;
    }
    in->pcm = pcm_open(static_cast<unsigned>(adev->card), static_cast<unsigned>(adev->device),
                       PCM_IN, &in->config);
    if (in->pcm == nullptr || !pcm_is_ready(in->pcm)) {
        ALOGE("cannot open pcm_in driver: %s", in->pcm != nullptr ? pcm_get_error(in->pcm) : "no handle");
        if (in->pcm != nullptr) pcm_close(in->pcm);
        in->pcm = nullptr;
        return -ENOMEM;
    }
    ALOGD("pcm_open in: card(%d), port(%d)", adev->card, adev->device);
    in->standby = 0;
    return 0;
}

// Fills frames whole frames through the converter. Returns the frames made, or the
// provider's error with *made holding the frames made before it.
int convert_frames(usb_stream_in* in, char* out, size_t frames, size_t frame_size, size_t* made) {
    size_t done = 0;
    while (done < frames) {
        size_t n = frames - done;
        in->resampler->resample_from_provider(in->resampler,
                                              reinterpret_cast<int16_t*>(out + done * frame_size), &n);
        done += n;
        if (in->read_status != 0) {
            *made = done;
            return in->read_status;
        }
        // A converter that makes nothing without a provider error would spin here.
        if (n == 0) {
            *made = done;
            return -EIO;
        }
    }
    *made = done;
    return static_cast<int>(done);
}

card_layout card_layout_of(const usb_stream_in* in) { return {in->config.format, in->config.channels}; }

// Reads frames (at most a period) of the card's own frames into the card buffer
// and narrows them to the stream's at out. Returns 0 or the PCM error.
int read_narrowed(usb_stream_in* in, size_t frames, int16_t* out) {
    const card_layout layout = card_layout_of(in);
    const int status = pcm_read(in->pcm, in->card_buffer, static_cast<unsigned>(frames * card_frame_bytes(layout)));
    if (status == 0) narrow_from_card(in->card_buffer, frames, layout, in->channels, out);
    return status;
}

// Fills frames whole frames straight from the card, a period at a time. Returns 0
// or the first PCM error, with *made holding the frames made before it.
int read_card_frames(usb_stream_in* in, char* out, size_t frames, size_t frame_size, size_t* made) {
    size_t done = 0;
    while (done < frames) {
        const size_t rest = frames - done;
        const size_t n = rest < in->config.period_size ? rest : in->config.period_size;
        const int status = read_narrowed(in, n, reinterpret_cast<int16_t*>(out + done * frame_size));
        if (status != 0) {
            *made = done;
            return status;
        }
        done += n;
    }
    *made = done;
    return 0;
}

}  // namespace

// Fills bytes of buffer with audio at the requested rate in the card's channel
// layout. Always returns bytes: when the card cannot be started or read, the read
// takes as long as the audio would, and what holds no fresh audio is silence.
// The device lock is held only to start; the rest runs under the stream lock.
ssize_t in_read(audio_stream_in* stream, void* buffer, size_t bytes) noexcept {
    usb_stream_in* in = in_from(stream);
    const size_t frame_size = stream_frame_size(&stream->common);
    usb_audio_device* adev = in->dev;

    pthread_mutex_lock(&adev->lock);
    pthread_mutex_lock(&in->lock);
    int status = in->standby != 0 ? start_input_stream(in) : 0;
    pthread_mutex_unlock(&adev->lock);

    size_t fresh = 0;  // bytes at the start of buffer that this read captured
    if (status == 0 && in->resampler != nullptr) {
        size_t made = 0;
        status = convert_frames(in, static_cast<char*>(buffer), bytes / frame_size, frame_size, &made);
        fresh = made * frame_size;
    } else if (status == 0 && in->card_buffer == nullptr) {
        status = pcm_read(in->pcm, buffer, static_cast<unsigned>(bytes));
        fresh = status == 0 ? bytes : 0;
    } else if (status == 0) {
        size_t made = 0;
        status = read_card_frames(in, static_cast<char*>(buffer), bytes / frame_size, frame_size, &made);
        fresh = made * frame_size;
    }
    // Old samples or uninitialised memory must not pass for fresh audio: not after
    // a failure, nor in a part of a frame at the end.
    memset(static_cast<char*>(buffer) + fresh, 0, bytes - fresh);
    if (status < 0) pace_failed_io(bytes, frame_size, in->requested_rate);
    pthread_mutex_unlock(&in->lock);
    return static_cast<ssize_t>(bytes);
}

// Closes the capture PCM. Unconsumed frames, the converter and the read status
// stay for the next start. Returns 0.
int in_standby(audio_stream* stream) noexcept {
    usb_stream_in* in = reinterpret_cast<usb_stream_in*>(stream);
    usb_audio_device* adev = in->dev;
    ALOGD("******%s******", "in_standby");
    pthread_mutex_lock(&adev->lock);
    pthread_mutex_lock(&in->lock);
    ALOGD("******%s******", "do_input_standby");
    if (in->standby == 0) {
        pcm_close(in->pcm);
        in->pcm = nullptr;
        in->standby = 1;
    }
    pthread_mutex_unlock(&in->lock);
    pthread_mutex_unlock(&adev->lock);
    return 0;
}

// Hands the converter up to buffer->frame_count frames from the capture buffer,
// refilling it with one whole period only when it is empty. Runs inside in_read,
// under the stream lock. Returns read_status, or the refill's error.
int get_next_buffer(resampler_buffer_provider* provider, resampler_buffer* buffer) noexcept {
    if (provider == nullptr || buffer == nullptr) return -EINVAL;
    usb_stream_in* in = in_from_provider(provider);
    if (in->pcm == nullptr) {
        buffer->raw = nullptr;
        buffer->frame_count = 0;
        in->read_status = -ENODEV;
        return -ENODEV;
    }
    if (in->frames_in == 0) {
        const size_t period = in->config.period_size;
        in->read_status = in->card_buffer != nullptr
                              ? read_narrowed(in, period, in->buffer)
                              : pcm_read(in->pcm, in->buffer,
                                         static_cast<unsigned>(period * stream_frame_size(&in->stream.common)));
        if (in->read_status != 0) {
            ALOGE("get_next_buffer() pcm_read error %d", in->read_status);
            buffer->raw = nullptr;
            buffer->frame_count = 0;
            return in->read_status;
        }
        in->frames_in = in->config.period_size;
    }
    if (buffer->frame_count > in->frames_in) buffer->frame_count = in->frames_in;
    const size_t first = in->config.period_size - in->frames_in;
    buffer->i16 = in->buffer + first * in->channels;
    return in->read_status;
}

// Moves past the frames the converter took.
void release_buffer(resampler_buffer_provider* provider, resampler_buffer* buffer) noexcept {
    if (provider == nullptr || buffer == nullptr) return;
    usb_stream_in* in = in_from_provider(provider);
    // A converter that claims more than it was given must not wrap the count.
    const size_t taken = buffer->frame_count < in->frames_in ? buffer->frame_count : in->frames_in;
    in->frames_in -= static_cast<uint32_t>(taken);
}
