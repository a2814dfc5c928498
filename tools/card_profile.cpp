#include "tools/card_profile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/proc_control.h"
#include "host/property_control.h"
#include "tools/install_paths.h"

namespace harness {

namespace {

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 1: read; 0: absent; -1: present but unreadable (errno set).
int read_file(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return errno == ENOENT ? 0 : -1;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return 1;
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool read_properties(const std::string& text, card_profile* out, std::string* why) {
    std::istringstream lines(text);
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            *why = out->dir + "/properties:" + std::to_string(n) + ": not a key=value line";
            return false;
        }
        out->properties.emplace_back(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    return true;
}

}  // namespace

bool card_profile::playback() const { return stream0.find("Playback:") != std::string::npos; }
bool card_profile::capture() const { return stream0.find("Capture:") != std::string::npos; }

bool load_profile(const std::string& name, card_profile* out, std::string* why) {
    const bool folder = name.find('/') != std::string::npos || is_dir(name);
    out->label = name;
    out->dir = folder ? name : shipped_cards_dir() + "/" + name;
    if (!is_dir(out->dir)) {
        *why = folder ? "card profile " + name + " is not a folder"
                      : "no card profile named '" + name + "' (try one of:";
        if (!folder) {
            for (const std::string& p : shipped_profiles()) *why += " " + p;
            *why += ", or a folder)";
        }
        return false;
    }
    const int got = read_file(out->dir + "/stream0", &out->stream0);
    if (got <= 0) {
        *why = "card profile " + out->dir + " has no stream description (stream0)" +
               (got < 0 ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    std::string text;
    if (read_file(out->dir + "/usb_audio_info", &text) > 0) {
        char* end = nullptr;
        const long card = std::strtol(text.c_str(), &end, 10);
        if (end == text.c_str() || card < 0 || card > 99 || !trim(end).empty()) {
            *why = out->dir + "/usb_audio_info does not hold a card number (0 to 99)";
            return false;
        }
        out->card = int(card);
    }
    if (read_file(out->dir + "/properties", &text) > 0 && !read_properties(text, out, why))
        return false;
    if (read_file(out->dir + "/loopback", &text) > 0) {
        char* end = nullptr;
        const double ms = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || !(ms >= 0 && ms <= 10000) || !trim(end).empty()) {
            *why = out->dir + "/loopback does not hold the loop's delay (0 to 10000 ms)";
            return false;
        }
        out->loop_ms = ms;
    }
    return true;
}

bool load_real_card(int card, card_profile* out, std::string* why) {
    out->dir = "/proc/asound/card" + std::to_string(card);
    out->label = out->dir;
    out->card = card;
    if (read_file(out->dir + "/stream0", &out->stream0) <= 0) {
        *why = "card " + std::to_string(card) + " has no USB stream description (" + out->dir +
               "/stream0): is it a USB card? (name a profile with -P otherwise)";
        return false;
    }
    return true;
}

std::vector<std::string> shipped_profiles() {
    std::vector<std::string> names;
    const std::string dir = shipped_cards_dir();
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] != '.' && is_dir(dir + "/" + e->d_name)) names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

presented_card::~presented_card() {
    if (root_.empty()) return;
    host::proc_asound_root(nullptr);
    const std::string card_dir = root_ + "/card" + std::to_string(card_);
    unlink((card_dir + "/stream0").c_str());
    rmdir(card_dir.c_str());
    unlink((root_ + "/usb_audio_info").c_str());
    rmdir(root_.c_str());
}

bool presented_card::present(const card_profile& profile, int card, std::string* why) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/usb-audio-harness-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        *why = "cannot make a folder for the card's files: " + std::string(std::strerror(errno));
        return false;
    }
    root_ = pattern;
    card_ = card;
    const std::string card_dir = root_ + "/card" + std::to_string(card);
    if (mkdir(card_dir.c_str(), 0700) != 0 || !write_file(card_dir + "/stream0", profile.stream0) ||
        !write_file(root_ + "/usb_audio_info", std::to_string(card) + "\n")) {
        *why = "cannot write the card's files under " + root_;
        return false;
    }
    for (const auto& kv : profile.properties) host::property_set(kv.first.c_str(), kv.second.c_str());
    host::proc_asound_root(root_.c_str());
    return true;
}

}  // namespace harness
