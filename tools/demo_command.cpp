// demo: a generated sweep and tones through the module onto a simulated 48 kHz
// USB headset, then its mono microphone recorded at 16000 Hz, and the report.
#include <cstdio>

#include "tools/audio_out.h"
#include "tools/commands.h"
#include "tools/demo_verdict.h"
#include "tools/output_files.h"
#include "tools/pictures.h"
#include "tools/report.h"

namespace harness {

const command_entry demo_entry = {
    "demo", "[options]", "a test signal played and a microphone recorded, with a report",
    k_profile | k_module | k_fast | k_out | k_duration,
    "Plays a generated test signal (a logarithmic sweep, then 997, 5000 and 15000 Hz) through\n"
    "the module onto a simulated USB headset at 48000 Hz in real time, records its mono\n"
    "microphone at 16000 Hz, and reports: rates, frames, underruns, the card's measured rate,\n"
    "the first frame's delay, each tone's SINAD and largest spur, and two pictures. Its last\n"
    "line is the verdict: which of the checks against the stated limits passed.\n",
    nullptr,
};

namespace {

// Returns false so that a part can print its reason and give up in one statement.
bool fail(const std::string& why) {
    std::fprintf(stderr, "usb-audio-harness demo: %s\n", why.c_str());
    return false;
}

// The signal is written before the card starts, so signal-44k1.wav is there even when the card
// fails. *f is filled only on success.
bool play_part(const options& o, const test_signal& signal, play_result* r, play_figures* f) {
    std::string why;
    const std::string source = o.out_dir + "/signal-44k1.wav";
    const std::string wav = o.out_dir + "/played-at-card.wav";
    if (!write_audio(source, signal.sound, &why)) return fail(why);
    card_session card;
    if (!card.start(o, &why) || !play_through(o, card, signal.sound, wav, r, &why)) return fail(why);
    const std::string spectrum = o.out_dir + "/spectrum.png", spectrogram = o.out_dir + "/spectrogram.png";
    // Copies the samples, so *r stays whole for the report and the verdict.
    const audio at_card{r->card.rate, r->card.channels, r->at_card};
    const std::string problems = draw_pictures(at_card, wav, "sweep and tones at the card", spectrum, spectrogram);
    std::vector<std::string> files = {source, wav};
    // A picture that fails costs only the two names in the report: the problems go to stderr and
    // the part still succeeds.
    if (problems.empty()) files.insert(files.end(), {spectrum, spectrogram});
    *f = report_play(o, card, *r, signal.tones, files);
    if (!problems.empty()) std::fprintf(stderr, "%s", problems.c_str());
    return true;
}

// Starts a card session of its own; the one in play_part ended with that function. The 1000 passed
// to record_through and to report_record is one tone, so change both together.
bool record_part(const options& o, double seconds, record_figures* f) {
    std::string why;
    const std::string wav = o.out_dir + "/recorded-16k.wav";
    card_session card;
    record_result r;
    // The chain stops at the first step that fails, so why holds that step's reason.
    if (!card.start(o, &why) || !record_through(o, card, 16000, seconds, 1000, &r, &why) ||
        !write_audio(wav, r.recording, &why))
        return fail(why);
    *f = report_record(o, card, r, 1000, {wav});
    return true;
}

}  // namespace

int demo_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, demo_entry, &o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    // By default 4 s are played and, halved below, 2 s recorded.
    const double seconds = o.seconds > 0 ? o.seconds : 4;
    std::string why;
    output_dir out_dir;
    // The folder has to exist before either part writes into it. The comma prints the reason, then
    // returns 1.
    if (!out_dir.make(o.out_dir, &why)) return fail(why), 1;
    play_result played;
    play_figures play;
    if (!play_part(o, make_test_signal(seconds), &played, &play)) return 1;
    // A signal during play skips the recording and the verdict: SIGINT, signal 2, gives 130.
    if (stop_asked()) return stopped_status(1);
    std::printf("\n");
    record_figures record;
    if (!record_part(o, seconds / 2, &record)) return 1;
    std::printf("\n%s\n", demo_verdict(played, play, record).c_str());
    // A signal during the recording still lets the verdict print, but the status is then 128 + its
    // number, not 0.
    return stopped_status(0);
}

}  // namespace harness
