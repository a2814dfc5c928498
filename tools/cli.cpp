#include "tools/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace harness {

namespace {

enum class kind { flag, integer, number, text };

struct flag_row {
    const char* short_name;  // nullptr: long only
    const char* long_name;
    unsigned group;
    kind type;
};

constexpr flag_row k_flags[] = {
    {"-D", "--card", k_card, kind::integer},
    {"-d", "--device", k_card, kind::integer},
    {"-p", "--period-size", k_card, kind::integer},
    {"-n", "--period-count", k_card, kind::integer},
    {"-P", "--profile", k_card, kind::text},
    {nullptr, "--alsa", k_card, kind::flag},
    {nullptr, "--alsa-pcm", k_card, kind::text},
    {nullptr, "--module", k_card, kind::text},
    {"-v", "--verbose", k_card, kind::flag},
    {nullptr, "--fast", k_card, kind::flag},
    {"-o", "--out", k_card, kind::text},
    {"-r", "--rate", k_raw | k_capture, kind::integer},
    {"-c", "--channels", k_raw, kind::integer},
    {"-t", "--seconds", k_capture | k_duration, kind::number},
    {nullptr, "--tone", k_capture, kind::number},
    {nullptr, "--standby-at", k_raw | k_capture, kind::number},
};

const flag_row* find(const std::string& name, unsigned groups) {
    for (const flag_row& row : k_flags) {
        if ((row.group & groups) == 0) continue;
        if (name == row.long_name || (row.short_name != nullptr && name == row.short_name))
            return &row;
    }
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

bool store(const flag_row& row, const char* value, options* o) {
    const std::string name = row.long_name;
    long n = 0;
    if (row.type == kind::integer && !read_integer(value, 0, name == "--card" ? 99 : 1000000, &n))
        return false;
    if (name == "--card") o->card = int(n);
    else if (name == "--device") o->device = unsigned(n);
    else if (name == "--period-size") o->period_size = uint32_t(n);
    else if (name == "--period-count") o->period_count = uint32_t(n);
    else if (name == "--rate") o->rate = uint32_t(n);
    else if (name == "--channels") o->channels = unsigned(n);
    else if (name == "--profile") o->profile = value;
    else if (name == "--alsa-pcm") o->alsa_pcm = value;
    else if (name == "--module") o->module = value;
    else if (name == "--out") o->out_dir = value;
    else if (name == "--seconds") return read_number(value, &o->seconds);
    else if (name == "--tone") return read_number(value, &o->tone_hz);
    else if (name == "--standby-at") {
        double s = 0;
        if (!read_number(value, &s) || (!o->standby_at.empty() && s <= o->standby_at.back())) return false;
        o->standby_at.push_back(s);
    }
    return true;
}

}  // namespace

int parse(int argc, char** argv, int first, unsigned groups, const char* command,
          const char* usage, options* o) {
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(usage, stdout);
            return 1;
        }
        if (a.size() < 2 || a[0] != '-') {
            o->files.push_back(a);
            continue;
        }
        const flag_row* row = find(a, groups);
        if (row == nullptr) {
            std::fprintf(stderr, "usb-audio-harness %s: unknown option '%s' (see --help)\n", command,
                         a.c_str());
            return 2;
        }
        if (row->type == kind::flag) {
            if (a == "--alsa") o->alsa = true;
            else if (a == "--fast") o->fast = true;
            else o->verbose = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "usb-audio-harness %s: %s needs a value\n", command, a.c_str());
            return 2;
        }
        const char* value = argv[++i];
        if (!store(*row, value, o)) {
            std::fprintf(stderr, "usb-audio-harness %s: bad value '%s' for %s\n", command, value,
                         a.c_str());
            return 2;
        }
    }
    if ((o->period_size == 0) != (o->period_count == 0)) {
        std::fprintf(stderr, "usb-audio-harness %s: -p and -n go together\n", command);
        return 2;
    }
    return 0;
}

std::string shipped_cards_dir() {
    const char* dir = std::getenv("KORVANE_CARDS");
    return dir != nullptr && *dir != '\0' ? dir : KORVANE_CARDS;
}

std::string default_module_path() {
    const char* path = std::getenv("KORVANE_MODULE");
    return path != nullptr && *path != '\0' ? path : KORVANE_MODULE_PATH;
}

}  // namespace harness
