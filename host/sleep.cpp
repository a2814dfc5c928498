// The sleep seam. The module paces itself with usleep; here that is recorded so
// tests see the pacing without waiting for it, unless tools ask for real sleeps.
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

#include "host/export.h"
#include "host/immortal.h"
#include "host/sleep_control.h"

namespace {

struct sleep_state {
    std::mutex mutex;
    std::vector<unsigned long long> sleeps;
    bool real = false;
};

sleep_state& shared() noexcept { return host::immortal<sleep_state>(); }

}  // namespace

// Records us in both modes. Real, it sleeps the whole span (a second or more
// too) and, like libc's, returns -1 with errno EINTR when a signal cuts it short.
HOST_C_API int usleep(useconds_t us) {
    sleep_state& s = shared();
    bool real = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        real = s.real;
        try {
            s.sleeps.push_back(us);
        } catch (...) {
            // Out of memory the call still sleeps; only its record is lost.
        }
    }
    if (!real) return 0;
    timespec span{};
    span.tv_sec = time_t(us / 1000000);
    span.tv_nsec = long(us % 1000000) * 1000;
    return nanosleep(&span, nullptr) == 0 ? 0 : -1;
}

namespace host {

HOST_API void sleep_reset() {
    sleep_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sleeps.clear();
    s.real = false;
}

HOST_API std::vector<unsigned long long> sleeps() {
    sleep_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.sleeps;
}

HOST_API void sleep_real(bool on) {
    sleep_state& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.real = on;
}

}  // namespace host
