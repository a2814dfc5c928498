#include "tools/cli.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace harness {

namespace {

enum class kind { flag, integer, card, number, text };

struct flag_row {
    char short_name;  // 0: long only
    const char* long_name;
    unsigned group;
    kind type;
    long low, high;          // an integer's range
    const char* value_name;  // in the help: "N", "NAME|DIR"; nullptr for a flag
    const char* help;        // its line in the help ('\n' continues it); nullptr: none
};

constexpr long k_most = 1000000;

// In the order the help lists them. A flag whose meaning differs between
// commands has a row for each, in groups no command takes together.
constexpr flag_row k_flags[] = {
    {'P', "profile", k_profile, kind::text, 0, 0, "NAME|DIR",
     "card profile: a shipped one (see 'list') or a folder\n(default headset-48k)"},
    {'P', "profile", k_loop, kind::text, 0, 0, "NAME|DIR",
     "card profile whose playback comes back on its capture\n(default loopback-48k)"},
    {'D', "card", k_card, kind::card, 0, 99, "N|hw:N,M",
     "card number, or ALSA's card and device (default: the\nprofile's)"},
    {'d', "device", k_device, kind::integer, 0, 99, "N", "device number (default 0)"},
    {'d', "device", k_in_device, kind::integer, 0, 99, "N",
     "device number: the module records from device 0 only"},
    {'p', "period-size", k_periods, kind::integer, 1, k_most, "N",
     "the card's period, in frames (default: the module's)"},
    {'n', "period-count", k_periods, kind::integer, 1, k_most, "N", "the card's periods (with -p)"},
    {'r', "rate", k_raw, kind::integer, 8000, 768000, "R", "rate of a .raw/.pcm file (default 44100)"},
    {'c', "channels", k_raw, kind::integer, 1, 64, "C", "channels of a .raw/.pcm file (default 2)"},
    {'r', "rate", k_rate, kind::integer, 8000, 192000, "R",
     "the rate asked of the input stream (8000 to 192000;\ndefault 44100)"},
    {'r', "rate", k_loop, kind::integer, 8000, 192000, "R",
     "the rate asked of the input stream (8000 to 192000;\ndefault 48000)"},
    {'t', "seconds", k_capture, kind::number, 0, 0, "S", "how long (default 2)"},
    {0, "tone", k_capture, kind::number, 0, 0, "HZ",
     "what the microphone hears: the simulated one plays it\n(default 1000), a real one is measured "
     "against it; below R / 2"},
    {'t', "seconds", k_duration, kind::number, 0, 0, "S",
     "length of the signal (default 4; the recording is half)"},
    {0, "duration", k_play, kind::number, 0, 0, "S", "stop after S seconds of the file"},
    {'o', "out", k_out, kind::text, 0, 0, "DIR",
     "where the card's WAV and the pictures go (default\nharness-out)"},
    {0, "standby-at", k_standby, kind::number, 0, 0, "S",
     "put the stream in standby after S seconds of audio\n(again for more)"},
    {0, "fast", k_fast, kind::flag, 0, 0, nullptr,
     "the simulated card as fast as possible, not in real time"},
    {0, "alsa", k_card, kind::flag, 0, 0, nullptr, "a real card: ALSA's \"hw:CARD,DEVICE\""},
    {0, "alsa-pcm", k_card, kind::text, 0, 0, "NAME",
     "the ALSA name instead, %u for the card then the device"},
    {0, "module", k_module, kind::text, 0, 0, "PATH",
     "the module to load (default: the one installed beside\nthe harness, or $KORVANE_MODULE)"},
    {'v', "verbose", k_module, kind::flag, 0, 0, nullptr, "the module's log lines as they come"},
    {0, "json", k_json, kind::flag, 0, 0, nullptr, "the report as one JSON object"},
    {0, "list", k_list, kind::flag, 0, 0, nullptr,
     "the shipped card profiles, a line each, and nothing else"},
    {0, "marks", k_latency, kind::integer, 20, 1000, "N", "how many marks (default 24)"},
};
constexpr size_t k_rows = sizeof k_flags / sizeof k_flags[0];
// getopt_long's codes of long-only rows; help and version come after them.
constexpr int k_long_base = 256;
constexpr int k_help = k_long_base + int(k_rows), k_version = k_help + 1;

int code_of(size_t row) {
    return k_flags[row].short_name != 0 ? k_flags[row].short_name : k_long_base + int(row);
}

// The row of a getopt_long code among the command's groups.
const flag_row* row_of(int code, unsigned groups) {
    for (size_t i = 0; i < k_rows; ++i)
        if ((k_flags[i].group & groups) != 0 && code_of(i) == code) return &k_flags[i];
    return nullptr;
}

// Whole decimal numbers only, within [low, high].
bool read_integer(const char* text, long low, long high, long* value) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

bool read_number(const char* text, double* value) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v <= 0) return false;
    *value = v;
    return true;
}

// "N", or ALSA's "hw:N" and "hw:N,M".
bool read_card(const char* text, options* o) {
    long card = 0, device = 0;
    if (std::strncmp(text, "hw:", 3) != 0) {
        if (!read_integer(text, 0, 99, &card)) return false;
        o->card = int(card);
        return true;
    }
    std::string rest = text + 3;
    const size_t comma = rest.find(',');
    if (comma != std::string::npos) {
        if (!read_integer(rest.c_str() + comma + 1, 0, 99, &device)) return false;
        rest.resize(comma);
    }
    if (!read_integer(rest.c_str(), 0, 99, &card)) return false;
    o->card = int(card);
    o->device = unsigned(device);
    return true;
}

bool store(const flag_row& row, const char* value, options* o) {
    const std::string name = row.long_name;
    if (row.type == kind::flag) {
        bool& flag = name == "alsa"   ? o->alsa
                     : name == "fast" ? o->fast
                     : name == "json" ? o->json
                     : name == "list" ? o->list
                                      : o->verbose;
        flag = true;
        return true;
    }
    if (row.type == kind::card) return read_card(value, o);
    long n = 0;
    if (row.type == kind::integer && !read_integer(value, row.low, row.high, &n)) return false;
    if (name == "device") o->device = unsigned(n);
    else if (name == "period-size") o->period_size = uint32_t(n);
    else if (name == "period-count") o->period_count = uint32_t(n);
    else if (name == "rate") o->rate = uint32_t(n);
    else if (name == "channels") o->channels = unsigned(n);
    else if (name == "marks") o->marks = unsigned(n);
    else if (name == "profile") o->profile = value;
    else if (name == "alsa-pcm") o->alsa_pcm = value;
    else if (name == "module") o->module = value;
    else if (name == "out") o->out_dir = value;
    else if (name == "seconds") return read_number(value, &o->seconds);
    else if (name == "tone") return read_number(value, &o->tone_hz);
    else if (name == "duration") return read_number(value, &o->duration);
    else if (name == "standby-at") {
        double at = 0;  // ascending
        if (!read_number(value, &at) || (!o->standby_at.empty() && at <= o->standby_at.back()))
            return false;
        o->standby_at.push_back(at);
    }
    return true;
}

// What a value must be, for the refusal.
std::string expected(const flag_row& row, const char* value) {
    switch (row.type) {
    case kind::integer:
        // aplay's --device=hw:N,M is -D here.
        if (std::strncmp(value, "hw:", 3) == 0 && std::string(row.long_name) == "device")
            return "a device number; ALSA's hw:CARD,DEVICE goes to -D";
        return "a whole number from " + std::to_string(row.low) + " to " + std::to_string(row.high);
    case kind::card: return "a card number from 0 to 99, or hw:CARD,DEVICE";
    case kind::number: return "a number above 0";
    default: return "";
    }
}

// As the user wrote it: "-r" or "--rate".
std::string spelled(const flag_row& row, bool as_long) {
    return as_long || row.short_name == 0 ? std::string("--") + row.long_name
                                          : std::string("-") + row.short_name;
}

// The refusal of what getopt_long stopped at: an unknown option, a value
// missing, or a value given to a flag (named as written, without its "=value").
void refuse_option(const char* command, unsigned groups, char** args, int code) {
    // A short code stands for its long flag only when the word names that flag
    // (or a prefix of it, as getopt_long takes): a cluster's word is another one.
    const flag_row* row = row_of(optopt, groups);
    std::string word = args[optind - 1];
    word.resize(std::min(word.size(), word.find('=')));
    const bool named = row != nullptr && word.size() > 2 && word.rfind("--", 0) == 0 &&
                       std::string("--").append(row->long_name).rfind(word, 0) == 0;
    const bool is_long = optopt == 0 || optopt >= k_long_base || named;
    const std::string name = is_long ? word : std::string("-") + char(optopt);
    if (code == ':')
        std::fprintf(stderr, "usb-audio-harness %s: %s needs a value\n", command, name.c_str());
    else if (is_long && optopt != 0)
        std::fprintf(stderr, "usb-audio-harness %s: %s takes no value\n", command, name.c_str());
    else
        std::fprintf(stderr, "usb-audio-harness %s: unknown option '%s' (see --help)\n", command,
                     name.c_str());
}

// "  -r, --rate R" or "      --fast".
std::string flag_words(const flag_row& row) {
    std::string words = row.short_name != 0 ? std::string("  -") + row.short_name + ", " : "      ";
    words += std::string("--") + row.long_name;
    if (row.type != kind::flag) words += std::string(" ") + (row.value_name ? row.value_name : "VALUE");
    return words;
}

// One option's lines: its words, then its help from the column on, a continued
// help's further lines under it.
void print_flag(const std::string& words, const char* help) {
    constexpr size_t k_column = 26;
    std::string text = words;
    text.resize(std::max(k_column, words.size() + 2), ' ');
    for (const char* at = help != nullptr ? help : ""; ; ) {
        const char* end = std::strchr(at, '\n');
        text.append(at, end != nullptr ? size_t(end - at) : std::strlen(at));
        std::printf("%s\n", text.c_str());
        if (end == nullptr) break;
        text.assign(k_column, ' ');
        at = end + 1;
    }
}

void print_help(const command_entry& command) {
    std::printf("Usage: %s\n%sOptions:\n", usage_line(command).c_str(), command.about);
    for (const flag_row& row : k_flags)
        if ((row.group & command.groups) != 0) print_flag(flag_words(row), row.help);
    print_flag("  -h, --help", "this text");
    print_flag("      --version", "the harness's version");
    if (command.notes != nullptr) std::fputs(command.notes, stdout);
    print_exit_status();
}

}  // namespace

std::string usage_line(const command_entry& command) {
    return std::string("usb-audio-harness ") + command.name +
           (*command.operands != '\0' ? " " : "") + command.operands;
}

void print_exit_status() {
    std::fputs("\nExit status:\n"
               "  0    done\n"
               "  1    a failure, said in one line on stderr\n"
               "  2    a bad command line, said in one line on stderr\n"
               "  130  stopped by SIGINT (143: by SIGTERM); what was done is kept and reported\n",
               stdout);
}

void print_version() { std::printf("usb-audio-harness %s\n", KORVANE_HARNESS_VERSION); }

int parse(int argc, char** argv, const command_entry& command, options* o) {
    const unsigned groups = command.groups;
    std::string shorts = ":h";  // ':' first: a missing value is told apart from an unknown option
    std::vector<option> longs;
    for (size_t i = 0; i < k_rows; ++i) {
        const flag_row& row = k_flags[i];
        if ((row.group & groups) == 0) continue;
        const int has_arg = row.type == kind::flag ? no_argument : required_argument;
        if (row.short_name != 0) shorts += std::string(1, row.short_name) + (has_arg ? ":" : "");
        longs.push_back({row.long_name, has_arg, nullptr, code_of(i)});
    }
    longs.push_back({"help", no_argument, nullptr, k_help});
    longs.push_back({"version", no_argument, nullptr, k_version});
    longs.push_back({nullptr, 0, nullptr, 0});

    // getopt_long sees the command as its program name.
    const int first = 2;
    const int n = argc - first + 1;
    char** args = argv + first - 1;
    opterr = 0;
    optind = 0;  // GNU: start afresh
    for (;;) {
        int index = -1;
        const int code = getopt_long(n, args, shorts.c_str(), longs.data(), &index);
        if (code == -1) break;
        if (code == 'h' || code == k_help) {
            print_help(command);
            return 1;
        }
        if (code == k_version) {
            print_version();
            return 1;
        }
        if (code == '?' || code == ':') {
            refuse_option(command.name, groups, args, code);
            return 2;
        }
        const flag_row& row = *row_of(code, groups);
        if (!store(row, optarg, o)) {
            std::fprintf(stderr, "usb-audio-harness %s: bad value '%s' for %s: %s\n", command.name,
                         optarg, spelled(row, index >= 0).c_str(), expected(row, optarg).c_str());
            return 2;
        }
    }
    for (int i = optind; i < n; ++i) o->files.push_back(args[i]);
    // A command whose usage names no FILE takes none: refused here, once for all.
    if (!o->files.empty() && std::strncmp(command.operands, "FILE", 4) != 0) {
        std::fprintf(stderr, "usb-audio-harness %s: unexpected argument '%s' (it takes no file)\n",
                     command.name, o->files[0].c_str());
        return 2;
    }
    if ((o->period_size == 0) != (o->period_count == 0)) {
        std::fprintf(stderr, "usb-audio-harness %s: -p and -n go together\n", command.name);
        return 2;
    }
    return 0;
}

}  // namespace harness
