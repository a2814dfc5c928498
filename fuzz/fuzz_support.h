// What the fuzz targets share: a folder served as "/proc/asound", quiet
// stand-ins, and an independent reading of decimal numbers to check against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane_fuzz {

// The folder, made once per process and served from then on.
const std::string& proc_root();
void write_file(const std::string& relative, const void* data, size_t size);
// Forgets the stand-ins' records, which would otherwise grow with every input.
void forget_history();
// A number as atoi reads it, saturated to 32 bits: strtol's reading of it.
int32_t decimal_of(const std::string& text);

}  // namespace korvane_fuzz

// A check that fails: the fuzzer stops with the input that broke it.
#define FUZZ_CHECK(condition)                                                      \
    do {                                                                           \
        if (!(condition)) korvane_fuzz_fail(#condition, __FILE__, __LINE__);      \
    } while (0)
[[noreturn]] void korvane_fuzz_fail(const char* what, const char* file, int line);
