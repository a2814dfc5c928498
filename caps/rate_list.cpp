// The rate-list counter. The kernel lists rates as "44100, 48000" or as a range
// "8000 - 48000"; after the first token a full stop and a hyphen also split.
#include <string.h>

#include "caps/usb_caps.h"
#include "core/export.h"
#include "core/log_macros.h"

// Splits rates_str in place (each delimiter that ends a token becomes a NUL) and
// returns its number of tokens, or 0 with an error log when it holds none.
KORVANE_EXPORT int getnumOfRates(char* rates_str) {
    char* position = nullptr;
    if (rates_str == nullptr || strtok_r(rates_str, kFirstRateDelimiters, &position) == nullptr) {
        ALOGE("ERROR: getnumOfRates: could not find rates string");
        return 0;
    }
    int count = 1;
    while (strtok_r(nullptr, kRateDelimiters, &position) != nullptr) ++count;
    return count;
}
