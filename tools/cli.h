// The harness's command line: the flags every command shares, parsed with
// getopt_long as aplay parses its own (--name=value, -Nvalue, clustered short
// flags, "--" before file names that start with '-').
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
    uint32_t rate = 0;       // -r: record's rate; play's rate of a raw file
    unsigned channels = 0;   // -c: play's channels of a raw file
    double seconds = 0;      // -t, --seconds
    double duration = 0;     // play --duration: stop after this long; 0: the whole file
    double tone_hz = 0;      // --tone: what the microphone hears; 0: 1000 on the simulated card
    std::vector<double> standby_at;  // --standby-at: seconds of audio, ascending
    bool list = false;       // probe --list
    unsigned marks = 0;      // latency --marks; 0: its default
    std::vector<std::string> files;
};

// Which flags a command takes; each bit one group of the table in cli.cpp.
enum flag_group : unsigned {
    k_card = 1,      // -D -d -p -n -P --alsa --alsa-pcm --module -v --fast -o
    k_raw = 2,       // -r -c --standby-at (play)
    k_capture = 4,   // -r -t --tone --standby-at (record)
    k_duration = 8,  // -t (demo)
    k_play = 16,     // --duration
    k_json = 32,     // --json
    k_list = 64,     // --list (probe)
    k_latency = 128,  // -r --marks (latency)
};

// Parses argv[first..]: 0 and o filled; 1 when --help or --version was asked
// (and answered on stdout); 2 with one line on stderr naming what is wrong.
int parse(int argc, char** argv, int first, unsigned groups, const char* command,
          const char* usage, options* o);

// The harness's version, as --version prints it.
void print_version();

// The folder of the shipped card profiles, and the module the tool loads by
// default: beside the running binary, installed or in the build tree.
std::string shipped_cards_dir();
std::string default_module_path();

}  // namespace harness
