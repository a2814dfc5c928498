#include "tools/playback.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "host/card_format.h"
#include "tools/analysis.h"
#include "tools/audio_out.h"
#include "tools/output_files.h"
#include "tools/commands.h"
#include "tools/file_convert.h"
#include "tools/install_paths.h"
#include "tools/module_host.h"
#include "tools/progress.h"

namespace harness {

namespace {

// The process's CPU, user and system.
double cpu_s() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

// The points of the rate fit: after each write once the card's buffer is full,
// when a write returns only as the card makes room. (A USB card's delay, and so
// what it has taken, jumps with its packets: no steadier under emulation.)
struct pacing {
    double start_s = 0;  // monotonic, at the first write
    double first_write_s = -1;
    double end_s = -1;  // the first standby or the card's going: the steady part ends
    std::vector<double> seconds, frames;
};

// The audio still to write from byte at, in seconds.
double left_s(size_t total, size_t at) { return double(total - at) / 4 / k_stream_rate; }

// After a real card went: the writes from then to the next standby or the end,
// in wall and audio seconds and CPU. Closed once.
void close_paced_span(play_result* r, double t, double left, bool to_standby) {
    if (r->gone_s < 0 || r->paced_wall_s != 0) return;
    r->paced_wall_s = t - r->gone_s;
    r->paced_audio_s = r->left_at_gone_s - left;
    r->paced_to_standby = to_standby;
    r->paced_cpu_s += cpu_s();
}

// --standby-at: the steady part of the rate fit ends at the first.
void put_in_standby(audio_stream_out* out, play_result* r, pacing* p, double t, double left) {
    if (p->end_s < 0) p->end_s = t;
    close_paced_span(r, t, left, true);
    out->common.standby(&out->common);
    ++r->standbys;
}

// A real card that went away: when, what was still to write, what it had.
void note_gone(const card_session& card, play_result* r, pacing* p, double left) {
    const card_gone gone = card.gone();
    if (gone.at_s < 0 || r->gone_s >= 0) return;
    r->gone_s = gone.at_s - p->start_s;
    r->left_at_gone_s = left;
    r->taken_before_gone = gone.taken;
    r->lost_at_gone = gone.lost;
    r->paced_cpu_s = -cpu_s();
    if (p->end_s < 0 || r->gone_s < p->end_s) p->end_s = r->gone_s;
}

// The first write starts the card: the stream's answers after it, and the card's layout.
bool check_started(audio_stream_out* out, const card_session& card, play_result* r, std::string* why) {
    r->after = facts_of(out);
    r->card = card.last_open(false);
    if (r->card.ready) return true;
    *why = with_module_error("the module did not start the card");
    return false;
}

// A point of the rate fit, and the progress line.
void note_progress(card_session& card, pacing* p, progress_line* line) {
    const double t = now_s() - p->start_s;
    const uint64_t frames = card.frames_played();
    if (frames > 0 && p->first_write_s < 0) p->first_write_s = t;
    p->seconds.push_back(t);
    p->frames.push_back(double(frames));
    line->update(t, frames, card.underruns());
}

// Writes sound in chunks of the stream's buffer size, each cut at the next
// standby point; stop_asked() ends it early.
bool write_all(audio_stream_out* out, card_session& card, const audio& sound,
               const std::vector<size_t>& standby_bytes, play_result* r, pacing* p, std::string* why) {
    progress_line line("playing", double(sound.frames()) / k_stream_rate, "at the card");
    const size_t total = sound.samples.size() * sizeof(int16_t);
    const auto* bytes = reinterpret_cast<const char*>(sound.samples.data());
    p->start_s = now_s();
    size_t next_standby = 0, at = 0;
    while (at < total && !stop_asked()) {
        const size_t standby_at = next_standby < standby_bytes.size() ? standby_bytes[next_standby] : SIZE_MAX;
        if (at >= standby_at) {
            put_in_standby(out, r, p, now_s() - p->start_s, left_s(total, at));
            ++next_standby;
            continue;
        }
        const size_t chunk =
            std::min({out->common.get_buffer_size(&out->common), total - at, standby_at - at});
        if (chunk == 0) {
            *why = "the output stream reports a buffer size of 0 bytes";
            return false;
        }
        const ssize_t n = out->write(out, bytes + at, chunk);
        if (n <= 0) {
            *why = "the output stream's write returned " + errno_text(int(n));
            return false;
        }
        note_gone(card, r, p, left_s(total, at));
        if (at == 0 && !check_started(out, card, r, why)) return false;
        at += size_t(n);
        note_progress(card, p, &line);
    }
    r->frames_given = at / 4;
    close_paced_span(r, now_s() - p->start_s, left_s(total, at), false);
    r->stopped = stop_asked();
    return true;
}

// The steady part: writes that returned once the card's buffer had filled.
double steady_rate(const pacing& p, const card_open& c) {
    const double buffer_s = double(c.period_size) * c.period_count / std::max(c.rate, 1u);
    std::vector<double> t, f;
    for (size_t i = 0; i < p.seconds.size(); ++i) {
        if (p.seconds[i] < p.first_write_s + 2 * buffer_s) continue;
        if (p.end_s >= 0 && p.seconds[i] >= p.end_s) break;
        t.push_back(p.seconds[i]);
        f.push_back(p.frames[i]);
    }
    if (t.size() < 10 || t.back() - t.front() < 0.5) return 0;
    return fitted_rate(t, f);
}

}  // namespace

bool play_through(const options& o, card_session& card, const audio& sound,
                  const std::string& wav_path, play_result* r, std::string* why) {
    module_host module;
    if (!module.open(module_path(o), why)) return false;
    audio_hw_device* dev = module.device();
    const std::string partial = temporary_name(wav_path);
    card.keep_wav(partial);

    int format = AUDIO_FORMAT_PCM_16_BIT;
    uint32_t channels = AUDIO_CHANNEL_OUT_STEREO, rate = k_stream_rate;
    audio_stream_out* out = nullptr;
    const int status = dev->open_output_stream(dev, AUDIO_DEVICE_OUT_USB_DEVICE, &format, &channels,
                                               &rate, &out);
    if (status != 0 || out == nullptr) {
        *why = "the module could not open an output stream: " + errno_text(status);
        return false;
    }
    r->before = facts_of(out);
    out->common.set_parameters(&out->common, card.route(o.device).c_str());

    // Standby points on whole frames, where a chunk then ends.
    std::vector<size_t> standby_bytes;
    for (const double s : o.standby_at) standby_bytes.push_back(size_t(s * k_stream_rate) * 4);
    pacing p;
    const double start = now_s();
    const bool ok = write_all(out, card, sound, standby_bytes, r, &p, why);
    // A player drains the card before it closes: what was written is heard, and
    // the tool reports only once it has been.
    if (ok && !r->stopped) card.drain();
    dev->close_output_stream(dev, out);
    r->seconds = now_s() - start;
    card.keep_wav("");
    if (!ok) {
        unlink(partial.c_str());
        return false;
    }
    // What a vanished card's buffer held never played.
    r->frames_at_card = card.frames_played() - card.gone().lost;
    r->underruns = card.underruns();
    r->at_card = card.played();
    if (!o.fast || card.real()) {
        r->rate_at_card = steady_rate(p, r->card);
        if (p.first_write_s >= 0) r->first_frame_ms = p.first_write_s * 1000;
        // A real card starts once its buffer is full, later than the first frame it accepts.
        if (card.first_taken_s() >= 0) r->first_frame_ms = (card.first_taken_s() - p.start_s) * 1000;
    }
    r->cpu_s = cpu_s();
    if (r->frames_at_card == 0) {  // stopped before the card took anything: no file
        unlink(partial.c_str());
        return true;
    }
    if (card.real()) {
        return write_wide_wav(wav_path, r->card.rate, r->card.channels,
                              host::card_sample_bits(r->card.format), card.real_played_wide(), why);
    }
    return commit_file(partial, wav_path, why);
}

}  // namespace harness
