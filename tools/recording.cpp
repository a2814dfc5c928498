/*
 * Records through the module's input stream into memory and measures the run on the way.
 * record_through opens the stream and takes its real rate and channels, read_all loops over reads
 * until enough frames are in or a stop is asked, and the totals are then gathered from the card
 * session. On a simulated card the first read also sets off the test tone, through a callback that
 * stays in place until the stream is closed.
 */
#include "tools/recording.h"

#include <cmath>

#include "host/pcm_control.h"
#include "platform/resampler.h"
#include "tools/analysis.h"
#include "tools/commands.h"
#include "tools/install_paths.h"
#include "tools/module_host.h"
#include "tools/progress.h"

namespace harness {

namespace {

// The card's frames count on its own clock: the tone is set once the first read
// has opened the card and its rate is known, and starts there. It is on the
// card's channels 1 and 2, the stream's pair; further channels hear half its
// frequency, so a recording from the wrong ones shows.
void hear_tone(double tone_hz, uint32_t card_rate, uint64_t from_frame) {
    // Captured by value, since the callback goes on being called after hear_tone returns.
    host::pcm_capture([=](uint64_t frame, unsigned channel) -> int16_t {
        const double hz = channel < 2 ? tone_hz : tone_hz / 2;
        // Keeping only the fraction of a cycle holds the sine's argument small in long recordings.
        // The subtraction is unsigned, so frame must not be below from_frame.
        const double phase = std::fmod(double(frame - from_frame) * hz / card_rate, 1.0);
        // Half of full scale. With 1000 Hz at 48000 Hz, 12 frames in is phase 0.25, the peak:
        // 16384.
        return int16_t(std::lround(0.5 * 32767 * std::sin(2 * M_PI * phase)));
    });
}

bool read_all(audio_stream_in* in, card_session& card, uint64_t frames, double tone_hz,
              const std::vector<double>& standby_at, record_result* r, std::string* why) {
    const size_t frame_bytes = r->stream_channels * sizeof(int16_t);
    progress_line line("recording", double(frames) / r->requested_rate, "recorded");
    std::vector<double> t, f;
    const double start = now_s();
    r->start_s = start;
    r->recording.samples.reserve(frames * r->stream_channels);
    std::vector<char> buffer;
    size_t next_standby = 0;
    while (r->recording.frames() < frames && !stop_asked()) {
        // Reads aren't cut at a standby point, so it takes effect at the first pass at or after
        // it: 1.5 s at 44100 Hz is frame 66150. At most one is taken per pass, in list order.
        if (next_standby < standby_at.size() &&
            double(r->recording.frames()) >= standby_at[next_standby] * r->requested_rate) {
            in->common.standby(&in->common);
            ++next_standby;
        }
        size_t bytes = in->common.get_buffer_size(&in->common);
        // Whole frames only: in stereo, 4098 bytes become 4096.
        bytes -= bytes % frame_bytes;
        if (bytes == 0) {
            *why = "the input stream reports a buffer size of less than a frame";
            return false;
        }
        // The last read is shortened to what is still wanted, such as 400 bytes for 100 stereo
        // frames.
        bytes = std::min<uint64_t>(bytes, (frames - r->recording.frames()) * frame_bytes);
        buffer.resize(bytes);
        const ssize_t n = in->read(in, buffer.data(), bytes);
        // A part of a frame counts as a failure, because appending it would swap or shift the
        // channels of all that follows.
        if (n <= 0 || size_t(n) % frame_bytes != 0) {
            *why = "the input stream's read returned " + errno_text(int(n));
            return false;
        }
        const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
        r->recording.samples.insert(r->recording.samples.end(), s, s + size_t(n) / 2);
        const double now = now_s() - start;
        t.push_back(now);
        f.push_back(double(card.frames_captured()));
        line.update(now, r->recording.frames(), 0);
        if (t.size() == 1) r->first_read_ms = now * 1000;
        // Done after the first read, which has opened the card: its rate wasn't known before.
        // tone_from_frame counts in the recording's frames, while the callback counts in the
        // card's.
        if (t.size() == 1 && !card.real() && tone_hz > 0) {
            r->card = card.last_open(true);
            if (r->card.ready) hear_tone(tone_hz, r->card.rate, card.frames_captured());
            r->tone_from_frame = r->recording.frames();
        }
    }
    r->seconds = now_s() - start;
    // The first quarter of the reads is left out of the fit as start-up: with 40 reads, points 10
    // to 39 count. With too few reads, or half a second or less after that quarter, rate_from_card
    // is left as it was.
    if (t.size() > 10 && t.back() - t[t.size() / 4] > 0.5) {
        const size_t q = t.size() / 4;  // past the start
        r->rate_from_card = fitted_rate({t.begin() + long(q), t.end()}, {f.begin() + long(q), f.end()});
    }
    r->stopped = stop_asked();
    return true;
}

}  // namespace

// On the stream's channels: a wider card's are narrowed to them first.
double converter_delay_ms(uint32_t from_rate, uint32_t to_rate, unsigned channels) {
    resampler_itfe* converter = nullptr;
    // Equal rates need no converter, so the delay is 0; a converter that can't be created gives 0
    // as well.
    if (from_rate == to_rate ||
        create_resampler(from_rate, to_rate, channels, RESAMPLER_QUALITY_DEFAULT, nullptr, &converter) != 0)
        return 0;
    const double ms = converter->delay_ns(converter) * 1e-6;
    release_resampler(converter);
    return ms;
}

bool record_through(const options& o, card_session& card, uint32_t rate, double seconds,
                    double tone_hz, record_result* r, std::string* why) {
    module_host module;
    if (!module.open(module_path(o), why)) return false;
    audio_hw_device* dev = module.device();

    int format = AUDIO_FORMAT_PCM_16_BIT;
    uint32_t channels = AUDIO_CHANNEL_IN_MONO, asked = rate;
    audio_stream_in* in = nullptr;
    const int status = dev->open_input_stream(dev, 0, &format, &channels, &asked, 0, &in);
    if (status != 0 || in == nullptr) {
        const std::string logged = last_module_error();
        *why = "the module could not open an input stream at " + std::to_string(rate) +
               " Hz: " + errno_text(status) + (logged.empty() ? "" : " (" + logged + ")");
        return false;
    }
    // From here on the stream's own answers count, not what was asked: the length in frames, the
    // buffers and the recording's header fields follow from them.
    r->requested_rate = in->common.get_sample_rate(&in->common);
    r->stream_channels = in->common.get_channels(&in->common) == AUDIO_CHANNEL_IN_MONO ? 1 : 2;
    r->buffer_bytes = in->common.get_buffer_size(&in->common);
    r->recording.rate = r->requested_rate;
    r->recording.channels = r->stream_channels;
    // For example, 2 s at 44100 Hz is 88200 frames.
    const auto frames = uint64_t(std::llround(seconds * r->requested_rate));
    const bool ok = read_all(in, card, frames, tone_hz, o.standby_at, r, why);
    // read_all notes the layout only when it sets a tone; this covers the other cases and any
    // reopening after a standby.
    r->card = card.last_open(true);
    dev->close_input_stream(dev, in);
    // Removed only after the stream is closed, and after a failed read too, so the tone can't leak
    // into a later capture.
    if (!card.real()) host::pcm_capture(nullptr);
    r->frames_written = r->recording.frames();
    r->frames_from_card = card.frames_captured();
    r->overruns = card.overruns();
    r->gone = card.gone();
    if (r->card.ready)
        r->converter_delay_ms = converter_delay_ms(r->card.rate, r->requested_rate, r->stream_channels);
    // A stop may come before the card has started, so that isn't an error; a full run without a
    // ready card is.
    if (ok && !r->stopped && !r->card.ready) {
        *why = with_module_error("the module did not start the card's capture");
        return false;
    }
    return ok;
}

}  // namespace harness
