// The log stand-in. Every line is kept whole, however long, exactly as it was
// formatted; the echo shows it in the platform's line form, one prefix per line
// of text as the platform's log reader prints it.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "host/export.h"
#include "host/immortal.h"
#include "host/log_control.h"
#include "platform/utils.h"

namespace {

struct log_state {
    std::mutex mutex;  // guards lines
    std::vector<host::log_line> lines;
    // Held while echoing, so once log_echo returns no one writes to the old
    // stream; never held with mutex.
    std::mutex echo_mutex;
    std::FILE* echo = nullptr;
};

log_state& shared() noexcept { return host::immortal<log_state>(); }

char priority_letter(int priority) noexcept {
    static const char letters[] = "VDIWEF";
    return priority >= 2 && priority <= 7 ? letters[priority - 2] : '?';
}

bool format_text(std::string& text, const char* fmt, va_list args) {
    if (fmt == nullptr) return true;
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, again);
    va_end(again);
    if (n < 0) return false;
    text.resize(size_t(n));
    std::vsnprintf(&text[0], size_t(n) + 1, fmt, args);
    return true;
}

void echo_line(const host::log_line& line) noexcept {
    log_state& s = shared();
    std::lock_guard<std::mutex> lock(s.echo_mutex);
    if (s.echo == nullptr) return;
    const char letter = priority_letter(line.priority);
    const std::string& text = line.text;
    size_t from = 0;
    do {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::fprintf(s.echo, "%c %s: %.*s\n", letter, line.tag.c_str(), int(end - from),
                     text.data() + from);
        from = end + 1;
    } while (from < text.size());
    std::fflush(s.echo);
}

}  // namespace

// Returns the bytes of the record the platform's logger would write: the
// priority byte, the tag and the text, each string with its NUL. Always
// positive; a format vsnprintf rejects is -EINVAL, no memory -ENOMEM.
HOST_C_API int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    try {
        host::log_line line{prio, tag != nullptr ? tag : "", std::string()};
        va_list args;
        va_start(args, fmt);
        const bool formatted = format_text(line.text, fmt, args);
        va_end(args);
        if (!formatted) return -EINVAL;
        const size_t bytes = 1 + line.tag.size() + 1 + line.text.size() + 1;
        {
            log_state& s = shared();
            std::lock_guard<std::mutex> lock(s.mutex);
            s.lines.push_back(line);
        }
        echo_line(line);
        return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : int(bytes);
    } catch (...) {
        return -ENOMEM;
    }
}

namespace host {

HOST_API void log_reset() {
    log_echo(nullptr);
    log_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.clear();
}

HOST_API std::vector<log_line> log_lines() {
    log_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.lines;
}

HOST_API void log_echo(std::FILE* stream) {
    log_state& s = shared();
    std::lock_guard<std::mutex> lock(s.echo_mutex);
    s.echo = stream;
}

}  // namespace host
