#include "tests/support/lock_order.h"
#include "tests/support/module_code.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

// ThreadSanitizer's own lock functions, when it is loaded: it must still see
// every lock, or it reports races the locks prevent.
extern "C" int __interceptor_pthread_mutex_lock(pthread_mutex_t*) __attribute__((weak));
extern "C" int __interceptor_pthread_mutex_unlock(pthread_mutex_t*) __attribute__((weak));

namespace korvane_test {
namespace {

using lock_fn = int (*)(pthread_mutex_t*);

module_code code;
std::atomic<uintptr_t> device_begin{0}, device_end{0};
std::atomic<bool> watching{false};
std::atomic<long> nested_count{0}, lock_count{0};

// Violations are rare and kept as fixed texts: the hook must not allocate while
// the module may be holding its locks inside an allocation-failing test.
constexpr int kMaxViolations = 16;
char violation_text[kMaxViolations][160];
std::atomic<int> violation_count{0};

// The module's locks this thread holds, innermost last.
constexpr int kMaxHeld = 8;
thread_local const void* held[kMaxHeld];
thread_local int held_count = 0;

// Found at the first call, which may come before any constructor of this file
// has run; two threads finding it at once find the same function.
lock_fn next(std::atomic<lock_fn>& cached, const char* name, lock_fn interceptor) {
    lock_fn f = cached.load(std::memory_order_acquire);
    if (f != nullptr) return f;
    f = interceptor != nullptr ? interceptor : reinterpret_cast<lock_fn>(dlsym(RTLD_NEXT, name));
    cached.store(f, std::memory_order_release);
    return f;
}

std::atomic<lock_fn> cached_lock{nullptr}, cached_unlock{nullptr};

int real_lock(pthread_mutex_t* m) {
    return next(cached_lock, "pthread_mutex_lock", __interceptor_pthread_mutex_lock)(m);
}
int real_unlock(pthread_mutex_t* m) {
    return next(cached_unlock, "pthread_mutex_unlock", __interceptor_pthread_mutex_unlock)(m);
}

bool from_module(void* caller) {
    return watching.load(std::memory_order_relaxed) && code.holds(caller);
}

bool is_device_lock(const void* m) {
    const auto at = reinterpret_cast<uintptr_t>(m);
    return at >= device_begin.load(std::memory_order_relaxed) && at < device_end.load(std::memory_order_relaxed);
}

void report(const char* what, const void* m) {
    const int n = violation_count.fetch_add(1);
    if (n >= kMaxViolations) return;
    snprintf(violation_text[n], sizeof violation_text[n], "%s (mutex %p, %d module locks held)", what, m,
             held_count);
}

void check(const void* m) {
    lock_count.fetch_add(1, std::memory_order_relaxed);
    const bool device = is_device_lock(m);
    bool holds_device = false, holds_stream = false;
    for (int i = 0; i < held_count; ++i) (is_device_lock(held[i]) ? holds_device : holds_stream) = true;
    if (device && (holds_device || holds_stream))
        report(holds_stream ? "device lock taken under a stream lock" : "device lock taken twice", m);
    if (!device && holds_stream) report("stream lock taken under another stream lock", m);
    if (!device && holds_device) nested_count.fetch_add(1, std::memory_order_relaxed);
}

void push(const void* m) {
    if (held_count < kMaxHeld) held[held_count++] = m;
}

void pop(const void* m) {
    for (int i = held_count - 1; i >= 0; --i) {
        if (held[i] != m) continue;
        for (int j = i; j + 1 < held_count; ++j) held[j] = held[j + 1];
        --held_count;
        return;
    }
}

}  // namespace

void lock_order::start(const void* device_record, size_t bytes) {
    code.locate();
    const auto at = reinterpret_cast<uintptr_t>(device_record);
    device_begin = at;
    device_end = at + bytes;
    nested_count = 0;
    lock_count = 0;
    violation_count = 0;
    watching = true;
}

void lock_order::stop() { watching = false; }

std::vector<std::string> lock_order::violations() {
    std::vector<std::string> texts;
    const int n = violation_count.load();
    for (int i = 0; i < n && i < kMaxViolations; ++i) texts.emplace_back(violation_text[i]);
    if (n > kMaxViolations) texts.emplace_back(std::to_string(n - kMaxViolations) + " more");
    return texts;
}

long lock_order::nested() { return nested_count.load(); }
long lock_order::locks() { return lock_count.load(); }

}  // namespace korvane_test

extern "C" __attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* m) {
    const bool watched = korvane_test::from_module(__builtin_return_address(0));
    if (watched) korvane_test::check(m);
    const int status = korvane_test::real_lock(m);
    if (watched && status == 0) korvane_test::push(m);
    return status;
}

extern "C" __attribute__((visibility("default"))) int pthread_mutex_unlock(pthread_mutex_t* m) {
    // Popped whoever watches: a lock taken while watching may be let go after stop.
    if (korvane_test::held_count > 0) korvane_test::pop(m);
    return korvane_test::real_unlock(m);
}
