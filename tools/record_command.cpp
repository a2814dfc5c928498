// record FILE: the input stream's audio at the requested rate into a file of
// the format its name names.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/recording.h"

namespace harness {

namespace {

constexpr char k_usage[] =
    "usage: usb-audio-harness record FILE --rate R --seconds S [options]\n"
    "Opens the module's input stream at R Hz and writes what its reads return (mono or\n"
    "stereo, as the stream reports) for S seconds, 16-bit, in the format FILE's extension\n"
    "names (.wav, .flac, .aiff, .caf, .w64, .au, or headerless .raw). The simulated card's\n"
    "microphone hears a tone (--tone); FILE appears only when whole.\n"
    "  -r, --rate R            the rate asked of the stream (8000 to 192000; default 44100)\n"
    "  -t, --seconds S         how long (default 2)\n"
    "      --tone HZ           what the microphone hears: the simulated one plays it (default\n"
    "                          1000), a real one is measured against it; below R / 2\n"
    "  -P, --profile NAME|DIR  card profile (default headset-48k; see 'probe --help')\n"
    "  -D, --card N|hw:N,M     card number, or ALSA's card and device (default: the profile's)\n"
    "  -p, --period-size N     the card's period, in frames (with -n)\n"
    "  -n, --period-count N    the card's periods\n"
    "      --standby-at S      put the stream in standby after S seconds of audio (again for more)\n"
    "      --fast              the simulated card as fast as possible, not in real time\n"
    "      --alsa              a real card: ALSA's \"hw:CARD,0\"\n"
    "      --alsa-pcm NAME     the ALSA name instead, %u for the card then the device\n"
    "      --module PATH       the module to load\n"
    "  -v, --verbose           the module's log lines as they come\n"
    "      --json              the report as one JSON object\n"
    "  -h, --help              this text\n"
    "      --version           the harness's version\n"
    "The module records from the card that the card-number file names, device 0.\n"
    "SIGINT or SIGTERM stops it: what was recorded is written and reported, and the\n"
    "status is 130 or 143.\n";

}  // namespace

int record_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, 2, k_card | k_capture | k_json, "record", k_usage, &o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    if (o.files.size() != 1) {
        std::fprintf(stderr, "usb-audio-harness record: name one output file (see --help)\n");
        return 2;
    }
    const uint32_t rate = o.rate != 0 ? o.rate : 44100;
    if (rate < 8000 || rate > 192000) {
        std::fprintf(stderr, "usb-audio-harness record: a rate of %u Hz is outside 8000 to 192000\n", rate);
        return 2;
    }
    if (!writable_name(o.files[0])) {
        std::fprintf(stderr,
                     "usb-audio-harness record: cannot tell a format from the name %s (%s)\n",
                     o.files[0].c_str(), writable_extensions().c_str());
        return 2;
    }
    if (o.tone_hz >= rate / 2.0) {
        std::fprintf(stderr,
                     "usb-audio-harness record: a tone of %g Hz is not below the stream's Nyquist"
                     " frequency, %g Hz at %u Hz\n",
                     o.tone_hz, rate / 2.0, rate);
        return 2;
    }
    std::string why;
    const std::string folder = o.files[0].find('/') == std::string::npos
                                   ? "."
                                   : o.files[0].substr(0, o.files[0].rfind('/') + 1);
    if (access(folder.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "usb-audio-harness record: cannot write into %s: %s\n", folder.c_str(),
                     std::strerror(errno));
        return 1;
    }
    card_session card;
    record_result r;
    const double tone = o.tone_hz > 0 ? o.tone_hz : o.alsa ? 0 : 1000;
    if (!card.start(o, &why) ||
        !record_through(o, card, rate, o.seconds > 0 ? o.seconds : 2, tone, &r, &why) ||
        !write_audio(o.files[0], r.recording, &why)) {
        std::fprintf(stderr, "usb-audio-harness record: %s\n", why.c_str());
        return 1;
    }
    report_record(o, card, r, tone, {o.files[0]});
    return stopped_status(0);
}

}  // namespace harness
