#include "host/proc_path.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/export.h"
#include "host/proc_control.h"

namespace {

constexpr char k_proc_asound[] = "/proc/asound";  // mapped paths begin with it and a '/'
constexpr size_t k_proc_asound_length = sizeof k_proc_asound - 1;

// Constant-initialised, with no constructor to run: open() may be called by
// other libraries' constructors before this library's would have run.
std::mutex g_mutex;
bool g_root_known = false;     // set by proc_asound_root, or the environment read
size_t g_root_length = 0;      // 0: no root; PATH_MAX or more: too long to map into
char g_root[PATH_MAX] = {};

void set_root_locked(const char* dir) noexcept {
    g_root_known = true;
    g_root_length = dir != nullptr ? std::strlen(dir) : 0;
    if (g_root_length > 0 && g_root_length < PATH_MAX) std::memcpy(g_root, dir, g_root_length);
}

bool is_mapped(const char* path) noexcept {
    return path != nullptr && std::strncmp(path, k_proc_asound, k_proc_asound_length) == 0 &&
           path[k_proc_asound_length] == '/';
}

// Writes the fixture path for a mapped path into out; 0 when there is no root
// (the real path stands), 1 when out holds the fixture path, -ENAMETOOLONG.
int fixture_path(const char* path, char (&out)[PATH_MAX]) noexcept {
    const char* rest = path + k_proc_asound_length;  // from the '/' on
    const size_t rest_length = std::strlen(rest);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_root_known) set_root_locked(std::getenv("KORVANE_PROC_ASOUND"));
    if (g_root_length == 0) return 0;
    if (g_root_length >= PATH_MAX || rest_length >= PATH_MAX - g_root_length) return -ENAMETOOLONG;
    std::memcpy(out, g_root, g_root_length);
    std::memcpy(out + g_root_length, rest, rest_length + 1);
    return 1;
}

}  // namespace

namespace host {

bool open_takes_mode(int flags) noexcept {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The kernel is called directly, never libc's open: that would be this seam
// again, and finding the next one with dlsym can itself call open.
int seam_open(const char* path, int flags, unsigned mode, bool large_file) noexcept {
    if (large_file) flags |= O_LARGEFILE;
    char mapped[PATH_MAX];
    if (is_mapped(path)) {
        const int found = fixture_path(path, mapped);
        if (found < 0) {
            errno = -found;
            return -1;
        }
        if (found > 0) path = mapped;
    }
    return int(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

// An empty dir is as nullptr: the real files again.
HOST_API void proc_asound_root(const char* dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    set_root_locked(dir);
}

}  // namespace host
