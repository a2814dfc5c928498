/*
 * Brings audio to 44100 Hz stereo with the project's resampler. to_stream_format settles the
 * channels first and then, if the rate differs, calls convert_rate, which owns the converter from
 * creation to release and leaves the feeding, flushing and trimming to run.
 */
#include "tools/file_convert.h"

#include <algorithm>
#include <cmath>

#include "platform/resampler.h"
#include "tools/module_host.h"

namespace harness {

namespace {

// Quality for the tool's own conversion: above the module's default, so what
// the tool hands the stream is not where a fault at the card comes from.
constexpr unsigned k_file_quality = 8;

// Mono is doubled; of more channels the front pair (the first two) is kept.
audio to_stereo(const audio& a) {
    audio s;
    s.rate = a.rate;
    s.channels = 2;
    const size_t frames = a.frames();
    s.samples.resize(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
        s.samples[2 * f] = a.samples[f * a.channels];
        // For mono the offset is 0, so both sides get the same sample; with 6 channels frame f
        // takes samples 6f and 6f + 1.
        s.samples[2 * f + 1] = a.samples[f * a.channels + (a.channels > 1 ? 1 : 0)];
    }
    return s;
}

// Feeds in whole, then silence until the converter has let out the last input
// frame, i.e. its delay.
bool run(resampler_itfe* r, const audio& in, uint32_t out_rate, audio* out) {
    const unsigned ch = in.channels;
    const double ratio = double(out_rate) / in.rate;
    // 48000 frames from 48000 Hz to 44100 Hz make 44100.
    const size_t wanted = size_t(std::llround(double(in.frames()) * ratio));
    // Counted in output frames: a delay of 1 ms at 44100 Hz is 44.
    const size_t delay = size_t(std::llround(r->delay_ns(r) * 1e-9 * out_rate));
    std::vector<int16_t> made;
    made.reserve((wanted + delay + 64) * ch);
    std::vector<int16_t> block(size_t(8192) * ch);
    std::vector<int16_t> zeros(size_t(1024) * ch, 0);
    size_t at = 0;
    int idle = 0;
    // The delay comes out ahead of the sound, so wanted + delay frames are needed. 64 calls in a
    // row that neither take nor give a frame end the loop, so a stalled converter cannot hang it.
    while (made.size() / ch < wanted + delay && idle < 64) {
        const bool feeding = at < in.frames();
        // used and room go in as frames offered and space free, and come back as frames taken and
        // made; what was not taken is offered again on the next turn.
        size_t used = feeding ? std::min<size_t>(in.frames() - at, 1024) : 1024;
        size_t room = block.size() / ch;
        int16_t* src = feeding ? const_cast<int16_t*>(in.samples.data()) + at * ch : zeros.data();
        if (r->resample_from_input(r, src, &used, block.data(), &room) != 0) return false;
        if (feeding) at += used;
        made.insert(made.end(), block.begin(), block.begin() + long(room * ch));
        idle = used == 0 && room == 0 ? idle + 1 : 0;
    }
    // Both limits matter when the loop ended early: skip never passes the end of made, so the
    // subtraction below cannot wrap around. With 44100 wanted and a delay of 44, frames 44 to
    // 44143 are kept.
    const size_t skip = std::min(delay, made.size() / ch);
    const size_t keep = std::min(wanted, made.size() / ch - skip);
    out->rate = out_rate;
    out->channels = ch;
    out->samples.assign(made.begin() + long(skip * ch), made.begin() + long((skip + keep) * ch));
    return true;
}

}  // namespace

bool convert_rate(const audio& in, uint32_t out_rate, unsigned quality, audio* out,
                  std::string* why) {
    resampler_itfe* r = nullptr;
    const int status = create_resampler(in.rate, out_rate, in.channels, quality, nullptr, &r);
    if (status != 0) {
        *why = "the converter cannot take " + std::to_string(in.rate) + " Hz to " +
               std::to_string(out_rate) + " Hz: " + errno_text(status);
        return false;
    }
    const bool ok = run(r, in, out_rate, out);
    // Released before ok is tested, so a failed run frees the converter too.
    release_resampler(r);
    if (!ok) *why = "the converter failed";
    return ok;
}

// depth changes only the message, yet a 44100 Hz stereo file with a depth still gets its line in
// *said.
bool to_stream_format(audio* a, const std::string& depth, std::string* said, std::string* why) {
    said->clear();
    if (a->channels == 2 && a->rate == k_stream_rate && depth.empty()) return true;
    const std::string from = std::to_string(a->rate) + " Hz, " + std::to_string(a->channels) +
                             (a->channels == 1 ? " channel" : " channels") +
                             (depth.empty() ? "" : ", " + depth);
    const bool dropped = a->channels > 2;
    // A stereo *a gives up its samples here, so after a failed conversion the caller no longer has
    // them.
    audio stereo = a->channels == 2 ? std::move(*a) : to_stereo(*a);
    if (stereo.rate != k_stream_rate) {
        audio converted;
        if (!convert_rate(stereo, k_stream_rate, k_file_quality, &converted, why)) return false;
        stereo = std::move(converted);
    }
    *a = std::move(stereo);
    *said = "converting " + from + " to the stream's 44100 Hz stereo" +
            (depth.empty() ? "" : ", 16-bit") + (dropped ? " (the front pair kept)" : "");
    return true;
}

}  // namespace harness
