// Where the loaded module lies in memory, so the test seams in front of malloc
// and pthread_mutex_lock can tell the module's own calls by their caller.
#pragma once

#include <link.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

namespace korvane_test {

struct module_code {
    std::atomic<uintptr_t> begin{0}, end{0};

    // Finds audio.usb.korvane.so's loaded segments; leaves the range empty when
    // the module is not loaded.
    void locate() { dl_iterate_phdr(find, this); }

    bool holds(const void* address) const {
        const auto at = reinterpret_cast<uintptr_t>(address);
        return at >= begin.load(std::memory_order_relaxed) && at < end.load(std::memory_order_relaxed);
    }

  private:
    static int find(dl_phdr_info* info, size_t, void* self) {
        if (info->dlpi_name == nullptr || strstr(info->dlpi_name, "audio.usb.korvane.so") == nullptr) return 0;
        uintptr_t first = UINTPTR_MAX, last = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const auto& ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD) continue;
            const uintptr_t at = info->dlpi_addr + ph.p_vaddr;
            if (at < first) first = at;
            if (at + ph.p_memsz > last) last = at + ph.p_memsz;
        }
        static_cast<module_code*>(self)->begin = first;
        static_cast<module_code*>(self)->end = last;
        return 1;
    }
};

}  // namespace korvane_test
