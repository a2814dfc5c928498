// Counts the allocations the module itself makes: the test executable's malloc,
// calloc and realloc stand in front of the C library's and note each call whose
// caller lies inside audio.usb.korvane.so.
#pragma once

namespace korvane_test {

struct module_allocations {
    static void start();  // finds the module's code and starts counting from 0
    static long count();
};

}  // namespace korvane_test
