// play FILE: the file through the output stream onto the card.
#include <cstdio>

#include "tools/audio_in.h"
#include "tools/commands.h"
#include "tools/file_convert.h"
#include "tools/output_files.h"
#include "tools/pictures.h"
#include "tools/report.h"

namespace harness {

const command_entry play_entry = {
    "play", "FILE [options]", "play an audio file through the module onto the card",
    k_card | k_device | k_periods | k_profile | k_module | k_fast | k_out | k_raw | k_standby | k_play | k_json,
    "Writes FILE through the module's output stream, in chunks of its buffer size, routed\n"
    "with \"card=N;device=M\", onto a simulated USB card (or a real one with --alsa), and\n"
    "reports what reached the card. Any file libsndfile reads; another rate, channel count\n"
    "or sample width is converted to the stream's 16-bit 44100 Hz stereo first, in one\n"
    "line that says so. Headerless .raw/.pcm files are S16_LE at -r and -c.\n",
    "As in tinyplay, -D is the card and -d the device. Where aplay differs: its -d\n"
    "(seconds) is --duration here, its --device=hw:N,M is -D hw:N,M, and its -f has no\n"
    "counterpart: a file's header gives its format (a .raw file is S16_LE).\n"
    "SIGINT or SIGTERM stops it: what reached the card is kept and reported.\n",
};

namespace {

// The file, read and made the stream's format; false with *why (status 1).
bool load_source(const options& o, play_source* source, audio* sound, std::string* why) {
    // read_audio fills the notes and to_stream_format needs their depth, so the order is fixed.
    // When either fails, its reason is already in *why.
    read_notes notes;
    if (!read_audio(source->path, o.rate, o.channels, sound, &notes, why) ||
        !to_stream_format(sound, notes.depth, &source->conversion, why))
        return false;
    source->short_by = notes.short_by;
    source->assumed = notes.assumed;
    // A file shorter than it should be is not a failure: the user is warned and the rest is
    // played.
    if (!source->short_by.empty())
        std::fprintf(stderr, "usb-audio-harness play: %s: %s; playing what is there\n",
                     source->path.c_str(), source->short_by.c_str());
    if (!source->assumed.empty())
        std::fprintf(stderr, "usb-audio-harness play: %s has no header: taken as %s\n",
                     source->path.c_str(), source->assumed.c_str());
    // This line goes to stdout, so it is held back when a JSON report is asked for.
    if (!source->conversion.empty() && !o.json)
        std::printf("%s: %s\n", source->path.c_str(), source->conversion.c_str());
    // A duration of 0 means the whole file. At 44100 Hz, 2.5 seconds is 110250 frames, so 220500
    // samples are kept, the sound being stereo by now. Comparing as doubles first means the cast
    // only sees a value below the file's length, and a longer duration never pads the sound.
    const double duration_frames = o.duration * k_stream_rate;
    if (o.duration > 0 && duration_frames < double(sound->frames()))
        sound->samples.resize(2 * size_t(duration_frames));
    return true;
}

// The card's WAV and, unless the run was stopped, its pictures; the files made.
std::vector<std::string> keep_files(const options& o, const std::string& wav, play_result* r,
                                    std::string* problems) {
    std::vector<std::string> files;
    // The WAV is listed only if at least one frame reached the card; without one there is nothing
    // to draw either.
    if (r->frames_at_card > 0) files.push_back(wav);
    // A stopped tool ends promptly; the pictures can be drawn from the WAV later.
    if (r->stopped || files.empty()) return files;
    // The samples are moved out for drawing and moved back below, which avoids copying a whole
    // recording. They must be returned because the caller hands r to report_play afterwards.
    audio at_card{r->card.rate, r->card.channels, std::move(r->at_card)};
    const std::string spectrum = o.out_dir + "/spectrum.png",
                      spectrogram = o.out_dir + "/spectrogram.png";
    *problems = draw_pictures(at_card, wav, "what reached the card", spectrum, spectrogram);
    r->at_card = std::move(at_card.samples);
    if (problems->empty()) files.insert(files.end(), {spectrum, spectrogram});
    return files;
}

}  // namespace

// Returns 2 for wrong usage, 1 when a step before or during playing fails, and 128 plus the
// signal's number after a stop. A picture that could not be drawn is only printed and leaves the
// status alone.
int play_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, play_entry, &o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    if (o.files.size() != 1) {
        std::fprintf(stderr, "usb-audio-harness play: name one audio file (see --help)\n");
        return 2;
    }
    play_source source;
    source.path = o.files[0];
    // A rate or channel count of 0 means the option was not given. Anything else is refused for a
    // file with a header, before the file is read.
    if ((o.rate != 0 || o.channels != 0) && !is_headerless(source.path)) {
        std::fprintf(stderr,
                     "usb-audio-harness play: -r and -c are for headerless .raw and .pcm files;"
                     " %s's header gives its rate and channels\n",
                     source.path.c_str());
        return 2;
    }
    std::string why;
    audio sound;
    card_session card;
    output_dir out_dir;
    play_result r;
    const std::string wav = o.out_dir + "/played-at-card.wav";
    // The steps run left to right and the first failure skips the rest, leaving its reason in why.
    // An unreadable file is thus found before the card starts, and an unusable folder before
    // anything plays. On the early return, out_dir's destructor removes the folders it made if
    // they are still empty.
    if (!load_source(o, &source, &sound, &why) || !card.start(o, &why) ||
        !out_dir.make(o.out_dir, &why) || !play_through(o, card, sound, wav, &r, &why)) {
        std::fprintf(stderr, "usb-audio-harness play: %s\n", why.c_str());
        return 1;
    }
    std::string problems;
    const std::vector<std::string> files = keep_files(o, wav, &r, &problems);
    report_play(o, card, r, {}, files, source);
    if (!problems.empty()) std::fprintf(stderr, "%s", problems.c_str());
    // After SIGINT, number 2, this gives 130; without a signal, 0.
    return stopped_status(0);
}

}  // namespace harness
