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
    "  -D, --card N|hw:N,M     card number, or ALSA's card and device (default: the profile's)\n"
    "  -d, --device N          device number (default 0)\n"
    "  -p, --period-size N     the card's period, in frames (with -n; default: the module's)\n"
    "  -n, --period-count N    the card's periods\n"
    "  -r, --rate R            rate of a .raw/.pcm file (default 44100)\n"
    "  -c, --channels C        channels of a .raw/.pcm file (default 2)\n"
    "      --duration S        stop after S seconds of the file\n"
    "  -o, --out DIR           where the card's WAV and pictures go (default harness-out)\n"
    "      --standby-at S      put the stream in standby after S seconds of audio (again for more)\n"
    "      --fast              the simulated card as fast as possible, not in real time\n"
    "      --alsa              a real card: ALSA's \"hw:CARD,DEVICE\"\n"
    "      --alsa-pcm NAME     the ALSA name instead, %u for the card then the device\n"
    "      --module PATH       the module to load\n"
    "  -v, --verbose           the module's log lines as they come\n"
    "      --json              the report as one JSON object\n"
    "  -h, --help              this text\n"
    "      --version           the harness's version\n"
    "SIGINT or SIGTERM stops it: what reached the card is kept and reported, and the\n"
    "status is 130 or 143.\n";

}  // namespace

int play_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, 2, k_card | k_raw | k_play | k_json, "play", k_usage, &o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    if (o.files.size() != 1) {
        std::fprintf(stderr, "usb-audio-harness play: name one audio file (see --help)\n");
        return 2;
    }
    std::string why;
    play_source source;
    source.path = o.files[0];
    audio sound;
    if (!read_audio(source.path, o.rate, o.channels, &sound, &source.short_by, &why) ||
        !to_stream_format(&sound, &source.conversion, &why)) {
        std::fprintf(stderr, "usb-audio-harness play: %s\n", why.c_str());
        return 1;
    }
    if (!source.short_by.empty())
        std::fprintf(stderr, "usb-audio-harness play: %s: %s; playing what is there\n",
                     source.path.c_str(), source.short_by.c_str());
    if (!source.conversion.empty() && !o.json)
        std::printf("%s: %s\n", source.path.c_str(), source.conversion.c_str());
    const double duration_frames = o.duration * k_stream_rate;
    if (o.duration > 0 && duration_frames < double(sound.frames()))
        sound.samples.resize(2 * size_t(duration_frames));
    card_session card;
    output_dir out_dir;
    if (!card.start(o, &why) || !out_dir.make(o.out_dir, &why)) {
        std::fprintf(stderr, "usb-audio-harness play: %s\n", why.c_str());
        return 1;
    }
    const std::string wav = o.out_dir + "/played-at-card.wav";
    play_result r;
    if (!play_through(o, card, sound, wav, &r, &why)) {
        std::fprintf(stderr, "usb-audio-harness play: %s\n", why.c_str());
        return 1;
    }
    std::vector<std::string> files;
    if (r.frames_at_card > 0) files.push_back(wav);
    std::string problems;
    if (!r.stopped && !files.empty()) {  // a stopped tool ends promptly; the pictures can be drawn
                                         // from the WAV later
        audio at_card{r.card.rate, r.card.channels, std::move(r.at_card)};
        const std::string spectrum = o.out_dir + "/spectrum.png",
                          spectrogram = o.out_dir + "/spectrogram.png";
        problems = draw_pictures(at_card, wav, "what reached the card", spectrum, spectrogram);
        r.at_card = std::move(at_card.samples);
        if (problems.empty()) files.insert(files.end(), {spectrum, spectrogram});
    }
    report_play(o, card, r, {}, files, source);
    if (!problems.empty()) std::fprintf(stderr, "%s", problems.c_str());
    return stopped_status(0);
}

}  // namespace harness
