#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "host/log_control.h"
#include "host/pcm_control.h"
#include "host/proc_control.h"
#include "host/sleep_control.h"

namespace korvane_fuzz {

const std::string& proc_root() {
    static const std::string root = [] {
        char name[] = "/tmp/korvane-fuzz-XXXXXX";
        // Replaces the X's in name in place, so name is the real path from here on.
        if (mkdtemp(name) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        host::proc_asound_root(name);
        return std::string(name);
    }();
    return root;
}

void write_file(const std::string& relative, const void* data, size_t size) {
    const std::string path = proc_root() + "/" + relative;
    const size_t slash = path.rfind('/');
    // Makes one level only: "card1/stream0" needs card1. The result is ignored because the folder
    // usually exists already; a real failure shows at open.
    mkdir(path.substr(0, slash).c_str(), 0755);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A short write counts as a failure; an empty input just leaves the file truncated.
    if (fd < 0 || (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size))) {
        perror(path.c_str());
        abort();
    }
    close(fd);
}

void forget_history() {
    host::log_reset();
    host::sleep_reset();
    host::pcm_reset();
}

int32_t decimal_of(const std::string& text) {
    errno = 0;
    // Saturates at the 64-bit limits, so a longer run of digits still reaches the right clamp
    // below.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace korvane_fuzz

void korvane_fuzz_fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    abort();
}
