#include "tools/card.h"

#include "host/alsa_pcm.h"
#include "host/card_format.h"
#include "host/log_control.h"
#include "host/pcm_backend.h"
#include "host/pcm_control.h"
#include "host/sleep_control.h"
#include "tools/card_altsets.h"

namespace harness {

std::string card_format(const card_open& c) { return host::card_format_name(c.format); }

std::string card_layout(const card_open& c) {
    return std::to_string(c.rate) + " Hz, " + card_format(c) + ", " + std::to_string(c.channels) +
           (c.channels == 1 ? " channel" : " channels");
}

bool card_session::start(const options& o, std::string* why) {
    real_ = o.alsa;
    const bool own_description = real_ && o.profile.empty();
    if (own_description) {
        card_ = o.card >= 0 ? o.card : 1;
        if (!load_real_card(card_, &profile_, why)) return false;
    } else {
        if (!load_profile(o.profile.empty() ? "headset-48k" : o.profile, &profile_, why)) return false;
        card_ = o.card >= 0 ? o.card : profile_.card;
    }
    if (!presented_.present(profile_, card_, why)) return false;
    if (o.verbose) host::log_echo(stderr);
    if (real_) {
        host::alsa_pcm_name(o.alsa_pcm.c_str());
        host::alsa_pcm_periods(o.period_size, o.period_count);
        host::alsa_pcm_keep_played(true);
        host::pcm_use_backend(host::alsa_pcm_backend());
        host::sleep_real(true);
    } else {
        // The simulated card refuses what the profile does not offer, as the kernel does.
        host::pcm_card_offers(PCM_OUT, stream0_altsets(profile_.stream0, false));
        host::pcm_card_offers(PCM_IN, stream0_altsets(profile_.stream0, true));
        host::pcm_card_periods(o.period_size, o.period_count);
        period_size_ = o.period_size;
        period_count_ = o.period_count;
        host::pcm_real_time(!o.fast);
        host::sleep_real(!o.fast);
        host::pcm_loopback(profile_.loop_ms >= 0 ? int64_t(profile_.loop_ms * 1e6) : -1);
    }
    return true;
}

std::string card_session::route(unsigned device) const {
    return "card=" + std::to_string(card_) + ";device=" + std::to_string(device);
}

card_session::~card_session() {
    host::log_echo(nullptr);
    if (!real_) host::pcm_wav(nullptr);  // finalised and closed before the tool renames it
}

void card_session::keep_wav(const std::string& path) {
    if (!real_) host::pcm_wav(path.c_str());
}

void card_session::drain() {
    if (!real_) host::pcm_drain();
}

card_open card_session::last_open(bool capture) const {
    card_open found;
    if (real_) {
        const host::alsa_pcm_totals t = host::alsa_pcm_totals_now();
        found.tried = t.opens > 0;
        // Where both directions opened, each its own; else the last open, whichever it was.
        const pcm_config& own = capture ? t.granted_in : t.granted_out;
        const pcm_config& g = own.rate != 0 ? own : t.granted;
        found.ready = t.ready > 0 && g.rate != 0;
        if (found.ready) {
            found.rate = g.rate;
            found.channels = g.channels;
            found.period_size = g.period_size;
            found.period_count = g.period_count;
            found.format = host::card_format_of(g);
        }
        return found;
    }
    int handle = -1;
    for (const host::pcm_call& call : host::pcm_calls()) {
        if (call.op == host::pcm_op::open && ((call.flags & PCM_IN) != 0) == capture) {
            handle = call.handle;
            found = card_open{true,
                              false,
                              call.config.rate,
                              call.config.channels,
                              call.config.period_size,
                              call.config.period_count,
                              host::card_format_of(call.config)};
        } else if (call.op == host::pcm_op::is_ready && call.handle == handle) {
            found.ready = call.result != 0;
        }
    }
    if (period_size_ != 0) {
        found.period_size = period_size_;
        found.period_count = period_count_;
    }
    return found;
}

uint64_t card_session::frames_played() {
    if (real_) return host::alsa_pcm_totals_now().frames_played;
    if (played_channels_ == 0) played_channels_ = last_open(false).channels;
    return played_channels_ == 0 ? 0 : host::pcm_samples_played() / played_channels_;
}

uint64_t card_session::frames_captured() const {
    return real_ ? host::alsa_pcm_totals_now().frames_captured : host::pcm_frames_captured();
}

unsigned card_session::underruns() const {
    return real_ ? host::alsa_pcm_totals_now().underruns : host::pcm_underruns();
}

unsigned card_session::overruns() const {
    return real_ ? host::alsa_pcm_totals_now().overruns : 0;
}

card_gone card_session::gone() const {
    if (!real_) return {};
    const host::alsa_pcm_totals t = host::alsa_pcm_totals_now();
    return card_gone{t.gone_s, t.taken_before_gone, t.played_at_gone - t.taken_before_gone,
                     t.captured_at_gone};
}

double card_session::first_taken_s() const {
    return real_ ? host::alsa_pcm_totals_now().first_taken_s : -1;
}

std::vector<int16_t> card_session::played() const {
    return real_ ? host::alsa_pcm_played() : host::pcm_played();
}

std::vector<int32_t> card_session::real_played_wide() const {
    uint32_t format = PCM_FORMAT_S16_LE;
    const std::vector<uint8_t> bytes = host::alsa_pcm_played_bytes(&format);
    const unsigned width = host::card_sample_bytes(format);
    std::vector<int32_t> samples;
    if (width == 0) return samples;
    samples.reserve(bytes.size() / width);
    for (size_t at = 0; at + width <= bytes.size(); at += width)
        samples.push_back(host::card_sample_get(format, bytes.data() + at));
    return samples;
}

}  // namespace harness
