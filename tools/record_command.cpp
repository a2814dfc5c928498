// record FILE: the input stream's audio at the requested rate into a file of
// the format its name names.
#include <cstdio>

#include "tools/audio_out.h"
#include "tools/commands.h"
#include "tools/file_names.h"
#include "tools/output_files.h"
#include "tools/recording.h"
#include "tools/report.h"

namespace harness {

// k_in_device accepts a device number, but refusal() lets only 0 through.
const command_entry record_entry = {
    "record", "FILE [options]", "record from the card through the module",
    k_card | k_in_device | k_periods | k_profile | k_module | k_fast | k_rate | k_capture | k_standby | k_json,
    "Opens the module's input stream at R Hz and writes what its reads return (mono or\n"
    "stereo, as the stream reports) for S seconds, 16-bit, in the format FILE's extension\n"
    "names (.wav, .flac, .aiff, .caf, .w64, .au, or headerless .raw). The simulated card's\n"
    "microphone hears a tone (--tone); FILE appears only when whole.\n",
    "The module records from the card that the card-number file names (-D), device 0.\n"
    "As in tinycap, -D is the card and -d the device. Where arecord differs: its -d\n"
    "(seconds) is -t here, its --device=hw:N,M is -D hw:N,M, and its -f has no\n"
    "counterpart: the stream is 16-bit and the card's format comes from its profile.\n"
    "SIGINT or SIGTERM stops it: what was recorded is written and reported.\n",
};

namespace {

// What the command line asks that cannot be honoured, in one line; "" for nothing.
std::string refusal(const options& o, uint32_t rate) {
    // The checks run from the command line alone, before any card is started, and the first that
    // fails gives the message. The count comes first because the name check reads files[0].
    if (o.files.size() != 1) return "name one output file (see --help)";
    if (o.device != 0)
        return "the module records from device 0 of the card, not device " + std::to_string(o.device);
    const std::string name = unwritable_name(o.files[0]);
    if (!name.empty()) return "cannot write " + o.files[0] + ": " + name;
    // Dividing by 2.0 keeps the half of an odd rate: at 11025 Hz the limit is 5512.5 Hz. A tone
    // exactly at the limit is refused too, so at 8000 Hz 3999 passes and 4000 does not.
    if (o.tone_hz >= rate / 2.0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "a tone of %g Hz is not below the stream's Nyquist frequency, %g Hz at %u Hz",
                      o.tone_hz, rate / 2.0, rate);
        return text;
    }
    return "";
}

}  // namespace

int record_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, record_entry, &o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    // 0 stands for no rate given. The stream may answer with another rate, which record_through
    // then uses for its counts.
    const uint32_t rate = o.rate != 0 ? o.rate : 44100;
    const std::string refused = refusal(o, rate);
    // A refused request exits with 2, like a parse error; failures while running exit with 1.
    if (!refused.empty()) {
        std::fprintf(stderr, "usb-audio-harness record: %s\n", refused.c_str());
        return 2;
    }
    std::string why;
    card_session card;
    record_result r;
    // A tone given above 0 wins; without one, o.alsa means no tone (0), and otherwise it is 1000
    // Hz.
    const double tone = o.tone_hz > 0 ? o.tone_hz : o.alsa ? 0 : 1000;
    // The order matters, as the first failure skips the rest. The folder is checked before the
    // card starts, so an unwritable one doesn't cost a whole recording, and the audio file is
    // written only after record_through succeeds. Without a length above 0 it records 2 seconds.
    if (!writable_folder(folder_of(o.files[0]), &why) || !card.start(o, &why) ||
        !record_through(o, card, rate, o.seconds > 0 ? o.seconds : 2, tone, &r, &why) ||
        !write_audio(o.files[0], r.recording, &why)) {
        std::fprintf(stderr, "usb-audio-harness record: %s\n", why.c_str());
        return 1;
    }
    // A recording ended early by stop_asked() gets here as well, since record_through returns true
    // for it.
    report_record(o, card, r, tone, {o.files[0]});
    return stopped_status(0);
}

}  // namespace harness
