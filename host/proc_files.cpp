// The open() entry points, in front of libc's for the module and everything
// else in the process. They only unpack their arguments: this file stays clear
// of <fcntl.h>, whose declarations (non-null paths, fortified inline wrappers,
// 64-bit-offset renames) would clash with these definitions or let the
// compiler assume away a null path the kernel should answer with EFAULT.
#include <cerrno>
#include <cstdarg>

#include "host/export.h"
#include "host/proc_path.h"

namespace {

unsigned mode_argument(int flags, va_list args) noexcept {
    return host::open_takes_mode(flags) ? va_arg(args, unsigned) : 0;
}

// The fortified forms are called only without a mode; flags that need one are
// the caller's fault, which libc would abort on: refuse them instead.
int open_without_mode(const char* path, int flags, bool large_file) noexcept {
    if (host::open_takes_mode(flags)) {
        errno = EINVAL;
        return -1;
    }
    return host::seam_open(path, flags, 0, large_file);
}

}  // namespace

HOST_C_API int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const unsigned mode = mode_argument(flags, args);
    va_end(args);
    return host::seam_open(path, flags, mode, false);
}

HOST_C_API int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const unsigned mode = mode_argument(flags, args);
    va_end(args);
    return host::seam_open(path, flags, mode, true);
}

HOST_C_API int __open_2(const char* path, int flags) { return open_without_mode(path, flags, false); }

HOST_C_API int __open64_2(const char* path, int flags) { return open_without_mode(path, flags, true); }
