// The properties stand-in. Sources are asked in order (memory, the file named by
// KORVANE_PROPERTIES, the environment) and the first that has the key decides.
// As on the platform, an empty value reads as unset: the caller gets its default.
// The file is read at every lookup, so a test may rewrite it between calls.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "host/export.h"
#include "host/immortal.h"
#include "host/property_control.h"
#include "platform/utils.h"

namespace {

struct property_state {
    std::mutex mutex;
    std::map<std::string, std::string> values;
};

property_state& shared() noexcept { return host::immortal<property_state>(); }

bool from_memory(const char* key, std::string& value) {
    property_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.values.find(key);
    if (it == s.values.end()) return false;
    value = it->second;
    return true;
}

std::string trimmed(const std::string& text) {
    const char* blank = " \t\r\n";
    const size_t first = text.find_first_not_of(blank);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// "key=value" lines; blanks around either side are not part of them, and a
// later line for the same key wins, as when the platform loads such a file.
bool from_file(const char* key, std::string& value) {
    const char* path = std::getenv("KORVANE_PROPERTIES");
    if (path == nullptr || *path == '\0') return false;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    bool found = false;
    std::string line;
    for (int c = 0; c != EOF;) {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(char(c));
        const std::string text = trimmed(line);
        const size_t equals = text.find('=');
        if (text.empty() || text[0] == '#' || equals == std::string::npos) continue;
        if (trimmed(text.substr(0, equals)) == key) {
            value = trimmed(text.substr(equals + 1));
            found = true;
        }
    }
    std::fclose(file);
    return found;
}

bool from_environment(const char* key, std::string& value) {
    const char* found = std::getenv(key);
    if (found == nullptr) return false;
    value = found;
    return true;
}

int copy_out(char* out, const char* text) noexcept {
    const size_t n = strnlen(text, PROPERTY_VALUE_MAX - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
    return int(n);
}

}  // namespace

// value is the caller's buffer of PROPERTY_VALUE_MAX bytes; at most 91
// characters and the NUL go into it. Returns the length copied. A null key or
// value gives 0 (and "" in value, when there is one).
HOST_C_API int property_get(const char* key, char* value, const char* default_value) {
    if (value == nullptr) return 0;
    value[0] = '\0';
    if (key == nullptr) return 0;
    try {
        std::string found;
        if (from_memory(key, found) || from_file(key, found) || from_environment(key, found)) {
            if (!found.empty()) return copy_out(value, found.c_str());
        }
    } catch (...) {
        // Out of memory: answer as for an unset key.
    }
    return default_value != nullptr ? copy_out(value, default_value) : 0;
}

namespace host {

HOST_API void property_set(const char* key, const char* value) {
    if (key == nullptr) return;
    property_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (value == nullptr) {
        s.values.erase(key);
    } else {
        s.values[key] = value;
    }
}

HOST_API void property_reset() {
    property_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.values.clear();
}

}  // namespace host
