// demo: a generated sweep and tones through the module onto a simulated 48 kHz
// USB headset, then its mono microphone recorded at 16000 Hz, and the report.
#include <cstdio>

#include "tools/commands.h"
#include "tools/pictures.h"
#include "tools/recording.h"
#include "tools/report.h"

namespace harness {

namespace {

constexpr char k_usage[] =
    "usage: usb-audio-harness demo [options]\n"
    "Plays a generated test signal (a logarithmic sweep, then 997, 5000 and 15000 Hz) through\n"
    "the module onto a simulated USB headset at 48000 Hz in real time, records its mono\n"
    "microphone at 16000 Hz, and reports: rates, frames, underruns, the card's measured rate,\n"
    "the first frame's delay, each tone's SINAD and largest spur, and two pictures.\n"
    "  -t, --seconds S         length of the signal (default 4; the recording is half)\n"
    "  -o, --out DIR           where its files go (default harness-out)\n"
    "  -P, --profile NAME|DIR  another card profile (default headset-48k)\n"
    "      --fast              as fast as possible, not in real time\n"
    "  -v, --verbose           the module's log lines as they come\n"
    "  -h, --help              this text\n";

bool fail(const std::string& why) {
    std::fprintf(stderr, "usb-audio-harness demo: %s\n", why.c_str());
    return false;
}

bool play_part(const options& o, const test_signal& signal) {
    std::string why;
    const std::string source = o.out_dir + "/signal-44k1.wav";
    const std::string wav = o.out_dir + "/played-at-card.wav";
    if (!write_audio(source, signal.sound, &why)) return fail(why);
    card_session card;
    play_result r;
    if (!card.start(o, &why) || !play_through(o, card, signal.sound, wav, &r, &why)) return fail(why);
    const std::string spectrum = o.out_dir + "/spectrum.png", spectrogram = o.out_dir + "/spectrogram.png";
    const audio at_card{r.card.rate, r.card.channels, r.at_card};
    const std::string problems = draw_pictures(at_card, wav, "sweep and tones at the card", spectrum, spectrogram);
    std::vector<std::string> files = {source, wav};
    if (problems.empty()) files.insert(files.end(), {spectrum, spectrogram});
    report_play(o, card, r, signal.tones, files);
    if (!problems.empty()) std::fprintf(stderr, "%s", problems.c_str());
    return true;
}

bool record_part(const options& o, double seconds) {
    std::string why;
    const std::string wav = o.out_dir + "/recorded-16k.wav";
    card_session card;
    record_result r;
    if (!card.start(o, &why) || !record_through(o, card, 16000, seconds, 1000, &r, &why) ||
        !write_audio(wav, r.recording, &why))
        return fail(why);
    report_record(o, card, r, 1000, {wav});
    return true;
}

}  // namespace

int demo_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, 2, k_card | k_duration, "demo", k_usage, &o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    if (!o.files.empty()) {
        std::fprintf(stderr, "usb-audio-harness demo: unexpected argument '%s'\n", o.files[0].c_str());
        return 2;
    }
    if (o.alsa) {
        std::fprintf(stderr, "usb-audio-harness demo: the demo runs on the simulated card; use play and record with --alsa\n");
        return 2;
    }
    const double seconds = o.seconds > 0 ? o.seconds : 4;
    std::string why;
    output_dir out_dir;
    if (!out_dir.make(o.out_dir, &why)) return fail(why), 1;
    if (!play_part(o, make_test_signal(seconds))) return 1;
    if (stop_asked()) return stopped_status(1);
    std::printf("\n");
    return stopped_status(record_part(o, seconds / 2) ? 0 : 1);
}

}  // namespace harness
