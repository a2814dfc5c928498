#pragma once

#include <stdint.h>

// Reads a decimal number as atoi does (leading white space, an optional sign,
// digits up to the first other character; 0 without digits), but saturates at
// the 32-bit limits where atoi's result would be undefined.
int32_t read_decimal(const char* text);
