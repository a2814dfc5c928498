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
    long low, high;  // an integer's range
};

constexpr long k_most = 1000000;

constexpr flag_row k_flags[] = {
    {'D', "card", k_card, kind::card, 0, 99},
    {'d', "device", k_card, kind::integer, 0, 99},
    {'p', "period-size", k_card, kind::integer, 1, k_most},
    {'n', "period-count", k_card, kind::integer, 1, k_most},
    {'P', "profile", k_card, kind::text, 0, 0},
    {0, "alsa", k_card, kind::flag, 0, 0},
    {0, "alsa-pcm", k_card, kind::text, 0, 0},
    {0, "module", k_card, kind::text, 0, 0},
    {'v', "verbose", k_card, kind::flag, 0, 0},
    {0, "fast", k_card, kind::flag, 0, 0},
    {'o', "out", k_card, kind::text, 0, 0},
    {'r', "rate", k_raw | k_capture | k_latency, kind::integer, 1, k_most},
    {'c', "channels", k_raw, kind::integer, 1, 64},
    {'t', "seconds", k_capture | k_duration, kind::number, 0, 0},
    {0, "tone", k_capture, kind::number, 0, 0},
    {0, "duration", k_play, kind::number, 0, 0},
    {0, "json", k_json, kind::flag, 0, 0},
    {0, "list", k_list, kind::flag, 0, 0},
    {0, "standby-at", k_raw | k_capture, kind::number, 0, 0},
    {0, "marks", k_latency, kind::integer, 20, 1000},
};
constexpr size_t k_rows = sizeof k_flags / sizeof k_flags[0];
// getopt_long's codes of long-only rows; help and version come after them.
constexpr int k_long_base = 256;
constexpr int k_help = k_long_base + int(k_rows), k_version = k_help + 1;

int code_of(size_t row) {
    return k_flags[row].short_name != 0 ? k_flags[row].short_name : k_long_base + int(row);
}

const flag_row* row_of(int code) {
    for (size_t i = 0; i < k_rows; ++i)
        if (code_of(i) == code) return &k_flags[i];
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
std::string expected(const flag_row& row) {
    switch (row.type) {
    case kind::integer:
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
void refuse_option(const char* command, char** args, int code) {
    // A short code stands for its long flag only when the word names that flag
    // (or a prefix of it, as getopt_long takes): a cluster's word is another one.
    const flag_row* row = row_of(optopt);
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

}  // namespace

void print_version() { std::printf("usb-audio-harness %s\n", KORVANE_HARNESS_VERSION); }

int parse(int argc, char** argv, int first, unsigned groups, const char* command,
          const char* usage, options* o) {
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
    const int n = argc - first + 1;
    char** args = argv + first - 1;
    opterr = 0;
    optind = 0;  // GNU: start afresh
    for (;;) {
        int index = -1;
        const int code = getopt_long(n, args, shorts.c_str(), longs.data(), &index);
        if (code == -1) break;
        if (code == 'h' || code == k_help) {
            std::fputs(usage, stdout);
            return 1;
        }
        if (code == k_version) {
            print_version();
            return 1;
        }
        if (code == '?' || code == ':') {
            refuse_option(command, args, code);
            return 2;
        }
        const flag_row& row = *row_of(code);
        if (!store(row, optarg, o)) {
            std::fprintf(stderr, "usb-audio-harness %s: bad value '%s' for %s: %s\n", command,
                         optarg, spelled(row, index >= 0).c_str(), expected(row).c_str());
            return 2;
        }
    }
    for (int i = optind; i < n; ++i) o->files.push_back(args[i]);
    if ((o->period_size == 0) != (o->period_count == 0)) {
        std::fprintf(stderr, "usb-audio-harness %s: -p and -n go together\n", command);
        return 2;
    }
    return 0;
}

}  // namespace harness
