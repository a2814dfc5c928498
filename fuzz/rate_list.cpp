// The rate-list counter, on any text: the count is one a split of the text can
// give, and the text is only cut, in place, where a delimiter stood.
#include <cstring>
#include <vector>

#include "caps/usb_caps.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const std::vector<char> before = text;
    const size_t length = std::strlen(before.data());
    const int count = getnumOfRates(text.data());
    FUZZ_CHECK(count >= 0);
    FUZZ_CHECK(static_cast<size_t>(count) <= (length + 1) / 2);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == before[i]) continue;
        FUZZ_CHECK(text[i] == '\0' && i < length && std::strchr(kRateDelimiters, before[i]) != nullptr);
    }
    if (count == 0) korvane_fuzz::forget_history();  // its error log
    return 0;
}
