// Checks the module's lock order as it runs: the test executable's
// pthread_mutex_lock and pthread_mutex_unlock stand in front of the C library's
// (or a sanitizer's) and watch each call made from inside audio.usb.korvane.so.
// The module has two kinds of lock: a device's, inside a device record the test
// names, and a stream's (every other mutex the module takes). A device lock taken
// while the thread holds any module lock, or a stream lock taken while it holds
// another stream lock, is a violation.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvane_test {

struct lock_order {
    // Finds the module's code, names the device record and forgets what was seen.
    static void start(const void* device_record, size_t bytes);
    // Stops watching; the module's locks then go straight through.
    static void stop();
    static std::vector<std::string> violations();
    // Stream locks taken with the device lock held: proof the checker sees them.
    static long nested();
    // Lock calls the module made while watched.
    static long locks();
};

}  // namespace korvane_test
