// latency: the round trip from the service's write, through the card, back into
// its read, measured with a train of marks and set beside the parts the module
// knows.
#include <cstdio>

#include "tools/commands.h"
#include "tools/audio_out.h"
#include "tools/output_files.h"
#include "tools/latency_report.h"

namespace harness {

// The help text spells out the chirp's length, band and spacing, so a change to those constants
// has to be carried over here by hand.
const command_entry latency_entry = {
    "latency", "[options]", "the round trip from a write back to a read, with its parts",
    k_card | k_device | k_periods | k_loop | k_module | k_out | k_latency | k_json,
    "Runs the module's output stream and input stream at once, each on its own thread,\n"
    "as the service does; writes a train of short chirps (10 ms, 500 to 5000 Hz, one\n"
    "every 250 ms) to the output, finds each one's echo in what the input reads, and\n"
    "reports the round trip (median, least, most) from the write that handed a mark\n"
    "over to its echo in the reads, beside the parts the module knows: the card's\n"
    "buffers both ways, both converters' delays, the starts, and their sum. The card\n"
    "must bring back what it plays: a profile with a loop (loopback-48k, the default\n"
    "on the simulated card) or a real card with a loop cable (--alsa).\n",
    "The round trip is timed in real time, so there is no --fast here.\n",
};

namespace {

constexpr unsigned k_default_marks = 24;

}  // namespace

int latency_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, latency_entry, &o);
    // A parse result of 1 ends the command with success; any other nonzero one is exit status 2.
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    // This is the input stream's rate; the output stream's is fixed in run_latency.
    const uint32_t rate = o.rate != 0 ? o.rate : 48000;
    if (o.profile.empty() && !o.alsa) o.profile = "loopback-48k";
    card_session card;
    output_dir out_dir;
    std::string why;
    if (!card.start(o, &why)) {
        std::fprintf(stderr, "usb-audio-harness latency: %s\n", why.c_str());
        return 1;
    }
    // Refused before the run, since a negative loop_ms means no echo could ever be found.
    if (!card.real() && card.profile().loop_ms < 0) {
        std::fprintf(stderr,
                     "usb-audio-harness latency: the simulated card %s has no loop: its capture would never"
                     " hear its playback (try -P loopback-48k)\n",
                     card.profile().label.c_str());
        return 1;
    }
    latency_result r;
    // The folder is made first, so one that cannot be made is reported before the time of a run is
    // spent.
    if (!out_dir.make(o.out_dir, &why) ||
        !run_latency(o, card, rate, o.marks != 0 ? o.marks : k_default_marks, &r, &why)) {
        std::fprintf(stderr, "usb-audio-harness latency: %s\n", why.c_str());
        return 1;
    }
    // A real card's loop delay is not known and goes in as -1, which the sums count as 0.
    const latency_parts parts = latency_parts_of(r, card.real() ? -1 : card.profile().loop_ms);
    std::vector<std::string> files;
    const std::string wav = o.out_dir + "/latency-read.wav";
    if (!write_audio(wav, r.recording, &why)) {
        std::fprintf(stderr, "usb-audio-harness latency: %s\n", why.c_str());
        return 1;
    }
    files.push_back(wav);
    const std::string png = o.out_dir + "/latency-mark.png";
    // A picture that fails costs only its place in files and a line on stderr, not the exit
    // status. A stopped run draws none.
    const std::string problem = r.stopped ? "" : draw_mark_and_echo(r, png);
    if (!r.stopped && problem.empty()) files.push_back(png);
    report_latency(o, card, r, parts, files);
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    // Comes before the count of marks, because a stopped run may well be short of some without the
    // loop being at fault.
    if (stop_asked()) return stopped_status(0);
    // The report is already out by now, so a run with missing marks still shows what it measured,
    // then exits with 1.
    if (r.round_trip_ms.size() < r.marks) {
        std::fprintf(stderr,
                     "usb-audio-harness latency: %zu of %u marks came back (does the card's output reach its"
                     " input?)\n",
                     r.round_trip_ms.size(), r.marks);
        return 1;
    }
    return 0;
}

}  // namespace harness
