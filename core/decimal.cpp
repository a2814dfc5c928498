/*
 * Digits are gathered in 64 bits and the sign is applied last.
 */
#include "core/decimal.h"

namespace {

bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int32_t read_decimal(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (is_c_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Checked after each digit, so the next step cannot overflow 64 bits; "-2147483648" leaves
        // here too, with the right value.
        if (value > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}
