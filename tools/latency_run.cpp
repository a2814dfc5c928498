/*
 * Runs the module's output and input streams at once and turns their timing into round trips.
 * run_latency opens both streams, builds the mark train to fit the output's write size, then lets
 * write_train and read_echoes run on a thread each, every one with its own log. Only after both
 * are joined does take_logs turn the logs into write times and an input clock, which find_echoes
 * needs to know where in the recording to look.
 */
#include "tools/latency_run.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <thread>

#include "tools/commands.h"
#include "tools/install_paths.h"
#include "tools/module_host.h"
#include "tools/playback.h"
#include "tools/progress.h"
#include "tools/recording.h"

namespace harness {

namespace {

constexpr uint32_t k_out_rate = 44100;
// Gives the last echo time to arrive in the recording.
constexpr double k_read_past_s = 0.2;  // the input reads on after the train's length
constexpr std::chrono::microseconds k_between_writes{100};

// Filled by the writer's thread alone and read after it is joined, so it needs no lock; reader_log
// is used the same way.
struct writer_log {
    std::vector<double> call_s;  // each write's call
    double first_return_s = -1;
    int status = 0;
};

void write_train(audio_stream_out* out, const audio& train, size_t chunk_frames, writer_log* log) {
    const auto* bytes = reinterpret_cast<const char*>(train.samples.data());
    // A frame is 4 bytes, two 16-bit samples. The last write is cut to what is left of the train.
    const size_t total = train.samples.size() * sizeof(int16_t), chunk = chunk_frames * 4;
    for (size_t at = 0; at < total && !stop_asked(); at += chunk) {
        // Taken before the call: a round trip starts when the mark is handed over, so the time the
        // write blocks is part of it.
        log->call_s.push_back(now_s());
        const ssize_t n = out->write(out, bytes + at, std::min(chunk, total - at));
        if (log->first_return_s < 0) log->first_return_s = now_s();
        if (n <= 0) {
            log->status = int(n);
            return;
        }
        // The service mixes between writes. A write holds the device lock for its
        // whole length and a read takes it to begin: a writer straight back at it
        // would keep the reader out until the last write.
        std::this_thread::sleep_for(k_between_writes);
    }
}

struct reader_log {
    double first_call_s = -1;
    std::vector<double> return_s, frames;  // after each read: its return, the frames read by then
    int status = 0;
};

void read_echoes(audio_stream_in* in, size_t frames, audio* recording, reader_log* log) {
    const size_t frame_bytes = recording->channels * sizeof(int16_t);
    // Rounded down to whole frames, so the channels cannot slip against each other from one read
    // to the next.
    const size_t chunk = in->common.get_buffer_size(&in->common) / frame_bytes * frame_bytes;
    std::vector<int16_t> buffer(chunk / 2);
    recording->samples.reserve(frames * recording->channels);
    log->first_call_s = now_s();
    while (recording->frames() < frames && !stop_asked()) {
        const ssize_t n = in->read(in, buffer.data(), chunk);
        if (n <= 0) {
            log->status = int(n);
            return;
        }
        log->return_s.push_back(now_s());
        // n counts bytes, and a sample is two of them.
        recording->samples.insert(recording->samples.end(), buffer.begin(), buffer.begin() + n / 2);
        log->frames.push_back(double(recording->frames()));
    }
}

// Each mark's echo, searched for over one mark's spacing from its write on.
void find_echoes(latency_result* r) {
    // At 16000 Hz the 250 ms spacing is 4000 frames. A mark written at 1.0 s, with frame 0 at 0.2
    // s, is searched for from frame 12800 up to 16800, short of where the next mark's search
    // begins or close to it.
    const size_t spacing = size_t(k_mark_every_ms / 1000 * r->in_rate);
    for (size_t k = 0; k < r->written_s.size(); ++k) {
        const double from = (r->written_s[k] - r->in_clock.at_s) / r->in_clock.per_frame;
        // A write earlier than the recording's first frame would give a negative position, so the
        // search starts at 0.
        const size_t first = from > 0 ? size_t(from) : 0;
        const double at = find_mark(r->recording.samples, r->in_channels, r->in_rate, first, first + spacing);
        // Kept even when it is -1, so that echo_at stays in step with written_s; round_trip_ms
        // takes only the found ones.
        r->echo_at.push_back(at);
        if (at >= 0) r->round_trip_ms.push_back((r->in_clock.time_of(at) - r->written_s[k]) * 1000);
    }
}

bool open_streams(const options& o, audio_hw_device* dev, int card, uint32_t in_rate, audio_stream_out** out,
                  audio_stream_in** in, std::string* why) {
    int format = AUDIO_FORMAT_PCM_16_BIT;
    uint32_t channels = AUDIO_CHANNEL_OUT_STEREO, rate = k_out_rate;
    int status = dev->open_output_stream(dev, AUDIO_DEVICE_OUT_USB_DEVICE, &format, &channels, &rate, out);
    if (status != 0 || *out == nullptr) {
        *why = "the module could not open an output stream: " + errno_text(status);
        return false;
    }
    const std::string route = "card=" + std::to_string(card) + ";device=" + std::to_string(o.device);
    (*out)->common.set_parameters(&(*out)->common, route.c_str());
    // The three were passed by pointer to the first open and may have been changed by it, so each
    // is set afresh.
    format = AUDIO_FORMAT_PCM_16_BIT;
    channels = AUDIO_CHANNEL_IN_MONO;
    rate = in_rate;
    status = dev->open_input_stream(dev, 0, &format, &channels, &rate, 0, in);
    if (status != 0 || *in == nullptr) {
        *why = "the module could not open an input stream at " + std::to_string(in_rate) +
               " Hz: " + errno_text(status);
        // The caller gets only false and closes nothing, so the output stream already open is
        // closed here.
        dev->close_output_stream(dev, *out);
        return false;
    }
    return true;
}

// What the reads and writes logged, as the result's figures.
bool take_logs(const writer_log& w, const reader_log& rd, latency_result* r, std::string* why) {
    // When both streams failed, the write's error is the one reported.
    if (w.status < 0 || rd.status < 0) {
        *why = std::string("the ") + (w.status < 0 ? "output stream's write" : "input stream's read") +
               " returned " + errno_text(w.status < 0 ? w.status : rd.status);
        return false;
    }
    // Marks start on whole writes, so the division gives the write that carried one: frame 26624
    // in writes of 1024 is call 26. Marks a stopped run never reached are left out, which makes
    // written_s shorter than mark_at.
    for (const size_t at : r->mark_at)
        if (at / r->write_frames < w.call_s.size()) r->written_s.push_back(w.call_s[at / r->write_frames]);
    // Past the first read, which waits for the card's start.
    const size_t skip = rd.return_s.size() > 4 ? 1 : 0;
    if (!fit_clock({rd.return_s.begin() + long(skip), rd.return_s.end()},
                   {rd.frames.begin() + long(skip), rd.frames.end()}, r->in_rate, &r->in_clock)) {
        *why = "the input stream returned too few reads to time them";
        return false;
    }
    if (!w.call_s.empty()) r->out_start_ms = (w.first_return_s - w.call_s[0]) * 1000;
    // A first read of 320 frames at 16000 Hz holds 20 ms of audio; returning after 50 ms, it
    // waited 30 ms for the start.
    if (!rd.return_s.empty())
        r->in_start_ms = (rd.return_s[0] - rd.first_call_s - rd.frames[0] / r->in_rate) * 1000;
    return true;
}

}  // namespace

bool run_latency(const options& o, card_session& card, uint32_t in_rate, unsigned marks,
                 latency_result* r, std::string* why) {
    module_host module;
    if (!module.open(module_path(o), why)) return false;
    audio_hw_device* dev = module.device();
    audio_stream_out* out = nullptr;
    audio_stream_in* in = nullptr;
    if (!open_streams(o, dev, card.card(), in_rate, &out, &in, why)) return false;
    r->marks = marks;
    // The stream is asked for its rate and channels, as it need not have taken those requested;
    // all later figures use its answer.
    r->in_rate = in->common.get_sample_rate(&in->common);
    r->in_channels = in->common.get_channels(&in->common) == AUDIO_CHANNEL_IN_MONO ? 1 : 2;
    r->write_frames = out->common.get_buffer_size(&out->common) / 4;
    r->read_frames = in->common.get_buffer_size(&in->common) / (2 * r->in_channels);
    // Needs write_frames, since the marks are placed on its multiples.
    r->train = audio{k_out_rate, 2, mark_train(marks, k_out_rate, r->write_frames, &r->mark_at)};
    r->recording = audio{r->in_rate, r->in_channels, {}};
    const auto read_total = size_t((double(r->train.frames()) / k_out_rate + k_read_past_s) * r->in_rate);

    writer_log w;
    reader_log rd;
    const double start = now_s();
    // Both threads work on r and on logs local to this function, so they must be joined before
    // anything reads those or returns.
    std::thread reader(read_echoes, in, read_total, &r->recording, &rd);
    std::thread writer(write_train, out, std::cref(r->train), r->write_frames, &w);
    writer.join();
    reader.join();
    r->seconds = now_s() - start;
    r->out = card.last_open(false);
    r->in = card.last_open(true);
    dev->close_input_stream(dev, in);
    dev->close_output_stream(dev, out);
    r->underruns = card.underruns();
    r->overruns = card.overruns();
    r->stopped = stop_asked();
    // Sets out_start_ms from the first write's return; the card's own start time, where there is
    // one, replaces it just after.
    if (!take_logs(w, rd, r, why)) return false;
    // A real card starts once its buffer is full, later than its first write returns.
    if (card.first_taken_s() >= 0 && !w.call_s.empty()) r->out_start_ms = (card.first_taken_s() - w.call_s[0]) * 1000;
    if (!r->out.ready || !r->in.ready) {
        *why = std::string("the module did not start the card's ") + (r->out.ready ? "capture" : "playback") +
               (last_module_error().empty() ? "" : ": " + last_module_error());
        return false;
    }
    // Uses the rates the card was really opened at, known to be set only once both sides are
    // ready.
    r->out_converter_ms = converter_delay_ms(k_out_rate, r->out.rate, 2);
    r->in_converter_ms = converter_delay_ms(r->in.rate, r->in_rate, r->in_channels);
    find_echoes(r);
    return true;
}

}  // namespace harness
