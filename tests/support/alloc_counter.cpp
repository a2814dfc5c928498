#include "tests/support/alloc_counter.h"

#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace korvane_test {
namespace {

std::atomic<uintptr_t> code_begin{0}, code_end{0};
std::atomic<long> counted{0};

int find_module(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name == nullptr || strstr(info->dlpi_name, "audio.usb.korvane.so") == nullptr) return 0;
    uintptr_t begin = UINTPTR_MAX, end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const uintptr_t at = info->dlpi_addr + ph.p_vaddr;
        if (at < begin) begin = at;
        if (at + ph.p_memsz > end) end = at + ph.p_memsz;
    }
    code_begin = begin;
    code_end = end;
    return 1;
}

void note(void* caller) {
    const auto at = reinterpret_cast<uintptr_t>(caller);
    if (at >= code_begin.load(std::memory_order_relaxed) && at < code_end.load(std::memory_order_relaxed))
        counted.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void module_allocations::start() {
    dl_iterate_phdr(find_module, nullptr);
    counted = 0;
}

long module_allocations::count() { return counted.load(); }

}  // namespace korvane_test

extern "C" __attribute__((visibility("default"))) void* malloc(size_t size) {
    korvane_test::note(__builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" __attribute__((visibility("default"))) void* calloc(size_t n, size_t size) {
    korvane_test::note(__builtin_return_address(0));
    return __libc_calloc(n, size);
}

extern "C" __attribute__((visibility("default"))) void* realloc(void* p, size_t size) {
    korvane_test::note(__builtin_return_address(0));
    return __libc_realloc(p, size);
}
