/*
 * Replaces malloc, calloc, realloc and free for the whole test program, so that a test can count
 * the allocations made by the module's code, make one fail, and see which blocks are still live.
 * Each hook takes its caller's return address, lets note count the call or refuse it, gets memory
 * from the underlying allocator, and records the block in a fixed table if the caller lies in the
 * module. Frees are matched by address, whoever makes them. start locates the module's code and
 * clears the counts, so it has to run before the calls to be measured.
 */
#include "tests/support/alloc_counter.h"
#include "tests/support/module_code.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

// The C library's own entry points: calling plain malloc from the hooks would come straight back
// into them.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
// A sanitizer's allocator, when one is loaded: memory must come from and go back
// to it, or it reports frees of memory it never handed out.
extern "C" void* __interceptor_malloc(size_t) __attribute__((weak));
extern "C" void* __interceptor_calloc(size_t, size_t) __attribute__((weak));
extern "C" void* __interceptor_realloc(void*, size_t) __attribute__((weak));
extern "C" void __interceptor_free(void*) __attribute__((weak));

namespace korvane_test {
namespace {

module_code code;
std::atomic<long> counted{0};
std::atomic<long> fail_countdown{0};  // > 0: the allocation that brings it to 0 fails
std::atomic<bool> fail_happened{false};
// Not thread_local: the C library allocates before an executable's TLS is usable
// on 32-bit ARM, and this hook runs for those allocations too.
std::atomic<bool> fail_next_here{false};

// The module's live blocks: an open-addressed table behind a spin lock, since
// the hook cannot allocate or take a lock that might allocate.
constexpr size_t kSlots = 1u << 14;
// No heap block has address 0 or 1. An erased slot differs from an empty one because a probe must
// go on past it to keys stored further along.
constexpr uintptr_t kEmpty = 0, kErased = 1;
struct slot {
    uintptr_t key;
    size_t bytes;
};
slot table[kSlots];
// Working space for compact_locked, used only under table_lock; static because the rebuild cannot
// allocate.
slot scratch[kSlots];
size_t erased = 0;
std::atomic<long> live{0};
std::atomic<long long> live_total{0};
std::atomic_flag table_lock = ATOMIC_FLAG_INIT;

struct table_guard {
    table_guard() {
        while (table_lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~table_guard() { table_lock.clear(std::memory_order_release); }
};

// Drops the low four address bits, which barely vary between blocks. The multiplier is odd, so
// blocks 16 bytes apart get different homes, 14769 slots apart modulo 16384.
size_t home(uintptr_t key) { return (key >> 4) * 2654435761u % kSlots; }

void insert_locked(uintptr_t key, size_t bytes) {
    for (size_t i = home(key);; i = (i + 1) % kSlots) {
        if (table[i].key == kEmpty || table[i].key == kErased) {
            if (table[i].key == kErased) --erased;
            table[i] = {key, bytes};
            return;
        }
    }
}

// Erased slots lengthen every probe; once they crowd the table it is rebuilt.
void compact_locked() {
    size_t kept = 0;
    for (const slot& s : table)
        if (s.key > kErased) scratch[kept++] = s;
    memset(table, 0, sizeof table);
    erased = 0;
    for (size_t i = 0; i < kept; ++i) insert_locked(scratch[i].key, scratch[i].bytes);
}

void remember(void* p, size_t bytes) {
    if (p == nullptr) return;
    table_guard guard;
    // Live and erased slots together stay near half of the table, so there is always an empty slot
    // to end the probes here and in forget.
    if (erased + static_cast<size_t>(live.load()) > kSlots / 2) compact_locked();
    // A block left out here adds nothing to the totals, and its later free finds no entry, so the
    // counts still balance.
    if (static_cast<size_t>(live.load()) + 1 >= kSlots / 2) return;  // full: no longer tracked
    insert_locked(reinterpret_cast<uintptr_t>(p), bytes);
    live.fetch_add(1);
    live_total.fetch_add(static_cast<long long>(bytes));
}

void forget(void* p) {
    if (p == nullptr || live.load(std::memory_order_relaxed) == 0) return;
    const auto key = reinterpret_cast<uintptr_t>(p);
    table_guard guard;
    for (size_t i = home(key); table[i].key != kEmpty; i = (i + 1) % kSlots) {
        if (table[i].key == key) {
            live.fetch_sub(1);
            live_total.fetch_sub(static_cast<long long>(table[i].bytes));
            table[i].key = kErased;
            ++erased;
            return;
        }
    }
}

bool from_module(void* caller) {
    return code.holds(caller);
}

// Counts a module allocation; false when it is the one to fail.
bool note(void* caller) {
    // The plain load spares ordinary calls a write; the exchange lets just one thread take the
    // failure. It hits the next allocation from any caller, and that call is not counted.
    if (fail_next_here.load(std::memory_order_relaxed) && fail_next_here.exchange(false)) {
        fail_happened = true;
        return false;
    }
    if (!from_module(caller)) return true;
    counted.fetch_add(1, std::memory_order_relaxed);
    // fetch_sub gives the old value, so only one thread sees 1. After fail_nth(3), two module
    // calls pass, the third fails, and the countdown rests at 0. The failed call is still counted.
    if (fail_countdown.load(std::memory_order_relaxed) > 0 && fail_countdown.fetch_sub(1) == 1) {
        fail_happened = true;
        return false;
    }
    return true;
}

void* real_malloc(size_t size) {
    return __interceptor_malloc != nullptr ? __interceptor_malloc(size) : __libc_malloc(size);
}
void* real_calloc(size_t n, size_t size) {
    return __interceptor_calloc != nullptr ? __interceptor_calloc(n, size) : __libc_calloc(n, size);
}
void* real_realloc(void* p, size_t size) {
    return __interceptor_realloc != nullptr ? __interceptor_realloc(p, size) : __libc_realloc(p, size);
}
void real_free(void* p) {
    if (__interceptor_free != nullptr) __interceptor_free(p);
    else __libc_free(p);
}

}  // namespace

void module_allocations::start() {
    // Runs before the lock is taken: a recorded allocation under it would spin forever on this
    // same thread.
    code.locate();
    counted = 0;
    table_guard guard;
    memset(table, 0, sizeof table);
    erased = 0;
    live = 0;
    live_total = 0;
}

long module_allocations::count() { return counted.load(); }

void module_allocations::fail_nth(long n) {
    fail_happened = false;
    fail_countdown = n;
}

void module_allocations::fail_next() {
    fail_happened = false;
    fail_next_here = true;
}

bool module_allocations::failed() { return fail_happened.load(); }
long module_allocations::live_blocks() { return live.load(); }
long long module_allocations::live_bytes() { return live_total.load(); }

}  // namespace korvane_test

extern "C" __attribute__((visibility("default"))) void* malloc(size_t size) {
    // Must be read in the hook itself; in a helper it could name this file's code instead of the
    // caller.
    void* const caller = __builtin_return_address(0);
    if (!korvane_test::note(caller)) return nullptr;
    void* p = korvane_test::real_malloc(size);
    if (korvane_test::from_module(caller)) korvane_test::remember(p, size);
    return p;
}

extern "C" __attribute__((visibility("default"))) void* calloc(size_t n, size_t size) {
    void* const caller = __builtin_return_address(0);
    if (!korvane_test::note(caller)) return nullptr;
    void* p = korvane_test::real_calloc(n, size);
    // If n * size overflows, calloc returns null and remember ignores it.
    if (korvane_test::from_module(caller)) korvane_test::remember(p, n * size);
    return p;
}

extern "C" __attribute__((visibility("default"))) void* realloc(void* p, size_t size) {
    void* const caller = __builtin_return_address(0);
    if (!korvane_test::note(caller)) return nullptr;
    void* moved = korvane_test::real_realloc(p, size);
    // A failed realloc leaves the old block valid, so it stays recorded; null for size 0 counts as
    // a free.
    if (moved != nullptr || size == 0) korvane_test::forget(p);
    if (korvane_test::from_module(caller)) korvane_test::remember(moved, size);
    return moved;
}

extern "C" __attribute__((visibility("default"))) void free(void* p) {
    // Forget first: once freed, the address may be handed to another thread, whose new entry would
    // then be erased.
    korvane_test::forget(p);
    korvane_test::real_free(p);
}
