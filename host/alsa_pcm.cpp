// The PCM entry points on ALSA's library. A handle is ours, not ALSA's: a failed
// open yields one too, not ready, with its own error text, and a pointer we did
// not hand out is refused without being touched. Blocking I/O; an underrun or
// overrun is counted and the card restarted, so a late writer is heard again.
#include "host/alsa_pcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>

#include "host/card_format.h"
#include "host/export.h"
#include "host/immortal.h"

namespace {

struct alsa_handle {
    snd_pcm_t* pcm = nullptr;
    bool ready = false;
    bool capture = false;
    uint32_t format = PCM_FORMAT_S16_LE;  // platform/pcm.h's code
    unsigned frame_bytes = 0;
    uint64_t written = 0;  // frames, playback
    char error[256] = {};
};

struct alsa_state {
    std::mutex mutex;  // guards all below; never held in a blocking call
    std::set<const alsa_handle*> live;
    std::string pattern = "hw:%u,%u";
    uint32_t period_size = 0, period_count = 0;
    host::alsa_pcm_totals totals;
    bool keep = false;
    uint32_t played_format = PCM_FORMAT_S16_LE;  // the last playback handle's
    std::vector<uint8_t> played;
};

alsa_state& shared() noexcept { return host::immortal<alsa_state>(); }

alsa_handle* live_handle(pcm* p) noexcept {
    alsa_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto* h = reinterpret_cast<alsa_handle*>(p);
    return s.live.count(h) != 0 ? h : nullptr;
}

void fail(alsa_handle& h, const char* what, const char* name, int error) noexcept {
    std::snprintf(h.error, sizeof h.error, "%s %s: %s", what, name, snd_strerror(error));
}

// "%u" takes the card, then the device; "%%" is a '%'. False for anything else.
bool expand_name(const std::string& pattern, unsigned card, unsigned device, char (&out)[128]) {
    std::string name;
    unsigned numbers[2] = {card, device};
    size_t used = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
        } else if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            name += '%';
            ++i;
        } else if (i + 1 < pattern.size() && pattern[i + 1] == 'u' && used < 2) {
            name += std::to_string(numbers[used++]);
            ++i;
        } else {
            return false;
        }
    }
    return std::snprintf(out, sizeof out, "%s", name.c_str()) < int(sizeof out);
}

// ALSA's format for each code of platform/pcm.h, in the codes' order.
constexpr snd_pcm_format_t k_alsa_formats[] = {
    SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S8,
    SND_PCM_FORMAT_S24_LE, SND_PCM_FORMAT_S24_3LE, SND_PCM_FORMAT_S16_BE,
    SND_PCM_FORMAT_S24_BE, SND_PCM_FORMAT_S24_3BE, SND_PCM_FORMAT_S32_BE,
};

// -1 for a code with no ALSA format here.
int format_code(const pcm_config& config) {
    const uint32_t code = host::card_format_of(config);
    return code < sizeof k_alsa_formats / sizeof k_alsa_formats[0] ? int(code) : -1;
}

// The opener's thresholds, in frames; on failure the handle's error says so.
bool set_thresholds(alsa_handle& h, const char* name, const pcm_config& config,
                    snd_pcm_uframes_t period, snd_pcm_uframes_t buffer) {
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(h.pcm, sw);
    // Zero thresholds mean the library's usual ones: playback starts once the
    // buffer is full, capture at once, and both stop when the buffer runs out.
    const snd_pcm_uframes_t start = config.start_threshold != 0 ? config.start_threshold
                                    : h.capture                 ? 1
                                                                : buffer;
    snd_pcm_sw_params_set_start_threshold(h.pcm, sw, start);
    snd_pcm_sw_params_set_stop_threshold(h.pcm, sw,
                                         config.stop_threshold != 0 ? config.stop_threshold : buffer);
    snd_pcm_sw_params_set_avail_min(h.pcm, sw, config.avail_min != 0 ? config.avail_min : period);
    // A USB card's driver sends the packets it queued ahead of the hardware
    // pointer, past the last frame written too. A silence size of the boundary
    // (threshold 0) has ALSA silence each frame once the card has played it, in
    // any format: past the last write the card reads silence, not the buffer's
    // stale audio, until the drain at close or a stop at the buffer's end, and
    // also when an opener's stop threshold lets the ring run on.
    snd_pcm_uframes_t boundary = 0;
    if (!h.capture && snd_pcm_sw_params_get_boundary(sw, &boundary) == 0) {
        snd_pcm_sw_params_set_silence_threshold(h.pcm, sw, 0);
        snd_pcm_sw_params_set_silence_size(h.pcm, sw, boundary);
    }
    const int e = snd_pcm_sw_params(h.pcm, sw);
    if (e < 0) return fail(h, "cannot set thresholds of", name, e), false;
    return true;
}

// Applies config (periods possibly replaced) to an open PCM; on failure the
// handle's error names the setting the card refused.
bool configure(alsa_handle& h, const char* name, pcm_config config) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(h.pcm, hw);
    snd_pcm_uframes_t period = config.period_size;
    unsigned periods = config.period_count;
    int e = snd_pcm_hw_params_set_access(h.pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (e < 0) return fail(h, "interleaved access refused by", name, e), false;
    const std::string format = host::card_format_name(h.format);
    if ((e = snd_pcm_hw_params_set_format(h.pcm, hw, k_alsa_formats[h.format])) < 0)
        return fail(h, (format + " samples refused by").c_str(), name, e), false;
    if ((e = snd_pcm_hw_params_set_channels(h.pcm, hw, config.channels)) < 0)
        return fail(h, (std::to_string(config.channels) + " channel(s) refused by").c_str(), name, e), false;
    snd_pcm_hw_params_set_rate_resample(h.pcm, hw, 0);
    if ((e = snd_pcm_hw_params_set_rate(h.pcm, hw, config.rate, 0)) < 0)
        return fail(h, (std::to_string(config.rate) + " Hz refused by").c_str(), name, e), false;
    snd_pcm_hw_params_set_period_size_near(h.pcm, hw, &period, nullptr);
    snd_pcm_hw_params_set_periods_near(h.pcm, hw, &periods, nullptr);
    if ((e = snd_pcm_hw_params(h.pcm, hw)) < 0) return fail(h, "cannot configure", name, e), false;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_periods(hw, &periods, nullptr);
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);

    if (!set_thresholds(h, name, config, period, buffer)) return false;

    alsa_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.totals.ready;
    s.totals.granted = config;
    s.totals.granted.period_size = uint32_t(period);
    s.totals.granted.period_count = periods;
    (h.capture ? s.totals.granted_in : s.totals.granted_out) = s.totals.granted;
    return true;
}

// ALSA's library prints its own lines on stderr; the handle's error text says
// what failed instead, once, where the caller chooses.
extern "C" void quiet(const char*, int, const char*, int, const char*, ...) {}

pcm* open_handle(unsigned card, unsigned device, unsigned flags, pcm_config* config) {
    static std::once_flag quieted;
    std::call_once(quieted, [] { snd_lib_error_set_handler(quiet); });
    auto h = std::unique_ptr<alsa_handle>(new (std::nothrow) alsa_handle);
    if (!h) return nullptr;
    h->capture = (flags & PCM_IN) != 0;
    alsa_state& s = shared();
    pcm_config asked{};
    std::string pattern;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        pattern = s.pattern;
        if (config != nullptr) asked = *config;
        if (s.period_size != 0 && s.period_count != 0) {
            asked.period_size = s.period_size;
            asked.period_count = s.period_count;
        }
    }
    char name[128];
    const int code = format_code(asked);
    if (config == nullptr || code < 0 || asked.channels == 0) {
        std::snprintf(h->error, sizeof h->error, "cannot open pcm: no config, channels or known format");
    } else if (!expand_name(pattern, card, device, name)) {
        std::snprintf(h->error, sizeof h->error, "cannot open pcm: bad device name \"%s\"", pattern.c_str());
    } else {
        h->format = uint32_t(code);
        const int e = snd_pcm_open(&h->pcm, name,
                                   h->capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, 0);
        if (e < 0) {
            h->pcm = nullptr;
            fail(*h, "cannot open", name, e);
        } else if (configure(*h, name, asked)) {
            h->ready = true;
            h->frame_bytes = asked.channels * host::card_sample_bytes(h->format);
        }
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.totals.opens;
    s.live.insert(h.get());
    return reinterpret_cast<pcm*>(h.release());
}

// Nothing is thrown to the module: without memory there is no handle.
pcm* alsa_open(unsigned card, unsigned device, unsigned flags, pcm_config* config) {
    try {
        return open_handle(card, device, flags, config);
    } catch (...) {
        return nullptr;
    }
}

int alsa_is_ready(pcm* p) {
    const alsa_handle* h = live_handle(p);
    return h != nullptr && h->ready ? 1 : 0;
}

const char* alsa_get_error(pcm* p) {
    alsa_handle* h = live_handle(p);
    if (h != nullptr) return h->error;
    return p == nullptr ? "no pcm handle" : "not a pcm handle (closed, or never opened)";
}

int io_fault(pcm* p, alsa_handle* h, const void* data, unsigned count, bool capture) {
    if (p == nullptr) return -EINVAL;
    if (h == nullptr) return -EBADF;
    if (!h->ready) return -EBADFD;
    if (h->capture != capture || count % h->frame_bytes != 0) return -EINVAL;
    if (data == nullptr && count > 0) return -EFAULT;
    return 0;
}

double monotonic_s() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A card that went away answers every call on its PCM with -ENODEV.
void note_gone(long e) {
    if (e != -ENODEV) return;
    alsa_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.totals.gone_s >= 0) return;
    s.totals.gone_s = monotonic_s();
    s.totals.taken_before_gone = s.totals.frames_taken;
    s.totals.played_at_gone = s.totals.frames_played;
    s.totals.captured_at_gone = s.totals.frames_captured;
}

// What the card has taken: all written to earlier handles (drained at close)
// and, of this one's, all but what its buffer still holds.
void note_played(alsa_handle& h, const char* at, snd_pcm_sframes_t done) {
    snd_pcm_sframes_t queued = 0;
    if (snd_pcm_delay(h.pcm, &queued) < 0) queued = 0;
    alsa_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.totals.frames_played += uint64_t(done);
    h.written += uint64_t(done);
    const uint64_t held = std::min<uint64_t>(uint64_t(std::max<snd_pcm_sframes_t>(queued, 0)), h.written);
    s.totals.frames_taken = s.totals.frames_played - held;
    if (s.totals.first_taken_s < 0 && h.written > held) s.totals.first_taken_s = monotonic_s();
    if (s.keep) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(at);
        s.played_format = h.format;
        try {
            s.played.insert(s.played.end(), bytes, bytes + done * h.frame_bytes);
        } catch (...) {
            s.keep = false;  // the card still plays; only the copy stops
        }
    }
}

// Recovers from a dry or full buffer by preparing the card again; other errors stand.
int recover(alsa_handle& h, long e) {
    if (e == -EPIPE) {
        alsa_state& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        ++(h.capture ? s.totals.overruns : s.totals.underruns);
    }
    if (e == -EINTR || e == -EAGAIN) return 0;
    return snd_pcm_recover(h.pcm, int(e), 1);
}

int alsa_write(pcm* p, const void* data, unsigned count) {
    alsa_handle* h = live_handle(p);
    int e = io_fault(p, h, data, count, false);
    if (e != 0) return e;
    const auto* at = static_cast<const char*>(data);
    snd_pcm_uframes_t left = count / h->frame_bytes;
    while (left > 0) {
        const snd_pcm_sframes_t done = snd_pcm_writei(h->pcm, at, left);
        if (done < 0) {
            note_gone(done);
            if ((e = recover(*h, done)) < 0) {
                fail(*h, "cannot write to", snd_pcm_name(h->pcm), e);
                return e;
            }
            continue;
        }
        note_played(*h, at, done);
        at += done * h->frame_bytes;
        left -= snd_pcm_uframes_t(done);
    }
    return 0;
}

int alsa_read(pcm* p, void* data, unsigned count) {
    alsa_handle* h = live_handle(p);
    int e = io_fault(p, h, data, count, true);
    if (e != 0) return e;
    auto* at = static_cast<char*>(data);
    snd_pcm_uframes_t left = count / h->frame_bytes;
    while (left > 0) {
        const snd_pcm_sframes_t done = snd_pcm_readi(h->pcm, at, left);
        if (done < 0) {
            note_gone(done);
            if ((e = recover(*h, done)) < 0) {
                fail(*h, "cannot read from", snd_pcm_name(h->pcm), e);
                return e;
            }
            continue;
        }
        {
            alsa_state& s = shared();
            std::lock_guard<std::mutex> lock(s.mutex);
            s.totals.frames_captured += uint64_t(done);
        }
        at += done * h->frame_bytes;
        left -= snd_pcm_uframes_t(done);
    }
    return 0;
}

// Playback is drained first, so the last buffer is heard rather than dropped;
// then a USB card's own buffer, a few milliseconds past the driver's, which the
// card drops when its stream is closed.
constexpr timespec k_card_buffer_wait = {0, 50 * 1000 * 1000};

int alsa_close(pcm* p) {
    if (p == nullptr) return -EINVAL;
    std::unique_ptr<alsa_handle> h;
    {
        alsa_state& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto* raw = reinterpret_cast<alsa_handle*>(p);
        if (s.live.erase(raw) == 0) return -EBADF;
        h.reset(raw);
    }
    if (h->pcm == nullptr) return 0;
    if (h->ready && !h->capture && snd_pcm_drain(h->pcm) == 0) nanosleep(&k_card_buffer_wait, nullptr);
    snd_pcm_close(h->pcm);
    return 0;
}

constexpr host::pcm_backend k_backend = {alsa_open, alsa_is_ready, alsa_get_error,
                                         alsa_write, alsa_read, alsa_close};

}  // namespace

namespace host {

HOST_API const pcm_backend* alsa_pcm_backend() noexcept { return &k_backend; }

HOST_API void alsa_pcm_name(const char* pattern) {
    alsa_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.pattern = pattern != nullptr && *pattern != '\0' ? pattern : "hw:%u,%u";
}

HOST_API void alsa_pcm_periods(uint32_t period_size, uint32_t period_count) {
    alsa_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.period_size = period_size;
    s.period_count = period_count;
}

HOST_API alsa_pcm_totals alsa_pcm_totals_now() {
    alsa_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.totals;
}

HOST_API void alsa_pcm_keep_played(bool on) {
    alsa_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.keep = on;
}

HOST_API std::vector<int16_t> alsa_pcm_played() {
    alsa_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    const unsigned width = card_sample_bytes(s.played_format);
    std::vector<int16_t> samples;
    samples.reserve(s.played.size() / width);
    for (size_t at = 0; at + width <= s.played.size(); at += width)
        samples.push_back(top16(card_sample_get(s.played_format, s.played.data() + at)));
    return samples;
}

HOST_API std::vector<uint8_t> alsa_pcm_played_bytes(uint32_t* format) {
    alsa_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (format != nullptr) *format = s.played_format;
    return s.played;
}

}  // namespace host
