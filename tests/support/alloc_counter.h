// Counts the allocations the module itself makes: the test executable's malloc,
// calloc and realloc stand in front of the C library's (or a sanitizer's) and note
// each call whose caller lies inside audio.usb.korvane.so. The same hook can fail
// one of those allocations, and keeps the module's blocks that are not yet freed.
#pragma once

namespace korvane_test {

struct module_allocations {
    static void start();  // finds the module's code and starts counting from 0
    static long count();

    // The nth allocation the module makes from now on (1-based) returns null,
    // once; 0 turns it off.
    static void fail_nth(long n);
    // The next allocation anyone makes returns null, once. For a module call that
    // tail-calls the allocator, whose caller is then not the module; use it while
    // no other thread runs.
    static void fail_next();
    // Whether the armed failure has happened since the last fail_nth.
    static bool failed();

    // Blocks the module allocated since start() and no one has freed yet, and
    // their bytes. Frees by anyone (the service freeing a text the module gave
    // it) count.
    static long live_blocks();
    static long long live_bytes();
};

}  // namespace korvane_test
