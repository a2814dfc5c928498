// The harness's command line: the flags every command shares, parsed with
// getopt_long as aplay parses its own (--name=value, -Nvalue, clustered short
// flags, "--" before file names that start with '-'), and each command's help,
// written from the same table of flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harness {

struct options {
    // Card and PCM, as the service routes and the card is opened.
    int card = -1;                               // -D N or hw:N[,M]; -1: the profile's card number
    unsigned device = 0;                         // -d, or -D hw:N,M
    uint32_t period_size = 0, period_count = 0;  // -p, -n; 0: the module's own
    std::string profile;  // -P: a shipped profile or any folder; "": see card_profile.h
    bool alsa = false;                    // --alsa: a real card instead of the simulated one
    std::string alsa_pcm;                 // --alsa-pcm: the PCM name pattern
    std::string module;                   // --module: the .so to load
    // What the user sees.
    bool verbose = false;  // -v: the module's log lines as they come
    bool fast = false;     // --fast: the simulated card as fast as possible
    bool json = false;     // --json: the report as one JSON object
    std::string out_dir = "harness-out";  // -o
    // Command-specific.
    uint32_t rate = 0;       // -r: record's and probe's rate; play's rate of a raw file
    unsigned channels = 0;   // -c: play's channels of a raw file
    double seconds = 0;      // -t, --seconds
    double duration = 0;     // play --duration: stop after this long; 0: the whole file
    double tone_hz = 0;      // --tone: what the microphone hears; 0: 1000 on the simulated card
    std::vector<double> standby_at;  // --standby-at: seconds of audio, ascending
    bool list = false;       // probe --list
    unsigned marks = 0;      // latency --marks; 0: its default
    std::vector<std::string> files;
};

// Which flags a command takes; each bit one group of rows of the table in cli.cpp.
enum flag_group : unsigned {
    k_card = 1,           // -D --alsa --alsa-pcm: which card, simulated or real
    k_device = 2,         // -d: the output's device (play, probe)
    k_in_device = 4,      // -d: record's, where the module takes device 0 only
    k_periods = 8,        // -p -n
    k_module = 16,        // --module -v
    k_fast = 32,          // --fast
    k_out = 64,           // -o
    k_raw = 128,          // -r -c: a headerless file's layout (play)
    k_rate = 256,         // -r: the input stream's rate (record, probe)
    k_capture = 512,      // -t --tone (record)
    k_standby = 1024,     // --standby-at (play, record)
    k_duration = 2048,    // -t (demo)
    k_play = 4096,        // --duration
    k_json = 8192,        // --json
    k_list = 16384,       // --list (probe)
    k_latency = 32768,    // --marks (latency)
    k_profile = 65536,    // -P
    k_loop = 131072,      // -P -r, as latency defaults them: a looped card, 48000 Hz
};

// A command's command line: its name, the flags it takes and its help, whose
// option lines are written from the flags' own rows.
struct command_entry {
    const char* name;      // "play"
    const char* operands;  // after the name in the usage line: "FILE [options]"
    const char* summary;   // its line in the harness's own --help
    unsigned groups;       // the flag groups it takes
    const char* about;     // the lines between the usage line and the options
    const char* notes;     // the lines after the options; nullptr: none
};

// Parses argv[2..] for the command: 0 and o filled; 1 when --help or --version
// was asked (and answered on stdout); 2 with one line on stderr naming what is wrong.
int parse(int argc, char** argv, const command_entry& command, options* o);

// The command's usage line, "usb-audio-harness play FILE [options]".
std::string usage_line(const command_entry& command);

// What each exit status means, as every --help ends.
void print_exit_status();

// The harness's version, as --version prints it.
void print_version();

}  // namespace harness
