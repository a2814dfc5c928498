// play FILE: the file through the output stream onto the card.
#include <cstdio>

#include "tools/commands.h"
#include "tools/file_convert.h"
#include "tools/pictures.h"
#include "tools/report.h"

namespace harness {

namespace {

constexpr char k_usage[] =
    "usage: usb-audio-harness play FILE [options]\n"
    "Writes FILE through the module's output stream, in chunks of its buffer size, routed\n"
    "with \"card=N;device=M\", onto a simulated USB card (or a real one with --alsa), and\n"
    "reports what reached the card. Any file libsndfile reads; another rate or channel\n"
    "count is converted to the stream's 44100 Hz stereo first. Headerless .raw/.pcm files\n"
    "are 16-bit little-endian at -r and -c.\n"
    "  -P, --profile NAME|DIR  card profile (default headset-48k; see 'probe --help')\n"
    "  -D, --card N            card number (default: the profile's)\n"
    "  -d, --device N          device number (default 0)\n"
    "  -p, --period-size N     the card's period, in frames (with -n; default: the module's)\n"
    "  -n, --period-count N    the card's periods\n"
    "  -r, --rate R            rate of a .raw/.pcm file (default 44100)\n"
    "  -c, --channels C        channels of a .raw/.pcm file (default 2)\n"
    "  -o, --out DIR           where the card's WAV and pictures go (default harness-out)\n"
    "      --standby-at S      put the stream in standby after S seconds of audio (again for more)\n"
    "      --fast              the simulated card as fast as possible, not in real time\n"
    "      --alsa              a real card: ALSA's \"hw:CARD,DEVICE\"\n"
    "      --alsa-pcm NAME     the ALSA name instead, %u for the card then the device\n"
    "      --module PATH       the module to load\n"
    "  -v, --verbose           the module's log lines as they come\n"
    "  -h, --help              this text\n";

}  // namespace

int play_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, 2, k_card | k_raw, "play", k_usage, &o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    if (o.files.size() != 1) {
        std::fprintf(stderr, "usb-audio-harness play: name one audio file (see --help)\n");
        return 2;
    }
    std::string why, said;
    audio sound;
    if (!read_audio(o.files[0], o.rate, o.channels, &sound, &why) ||
        !to_stream_format(&sound, &said, &why)) {
        std::fprintf(stderr, "usb-audio-harness play: %s\n", why.c_str());
        return 1;
    }
    if (!said.empty()) std::printf("%s: %s\n", o.files[0].c_str(), said.c_str());
    card_session card;
    if (!card.start(o, &why) || !make_dirs(o.out_dir, &why)) {
        std::fprintf(stderr, "usb-audio-harness play: %s\n", why.c_str());
        return 1;
    }
    const std::string wav = o.out_dir + "/played-at-card.wav";
    play_result r;
    if (!play_through(o, card, sound, wav, &r, &why)) {
        std::fprintf(stderr, "usb-audio-harness play: %s\n", why.c_str());
        return 1;
    }
    audio at_card{r.card.rate, r.card.channels, std::move(r.at_card)};
    const std::string spectrum = o.out_dir + "/spectrum.png", spectrogram = o.out_dir + "/spectrogram.png";
    const std::string problems = draw_pictures(at_card, wav, "what reached the card", spectrum, spectrogram);
    r.at_card = std::move(at_card.samples);
    std::vector<std::string> files = {wav};
    if (problems.empty()) files.insert(files.end(), {spectrum, spectrogram});
    print_play_report(o, card, r, {}, files);
    if (!problems.empty()) std::fprintf(stderr, "%s", problems.c_str());
    return 0;
}

}  // namespace harness
