// The stream description parser: the file's content and the wanted rate. Input:
// 4 bytes of wanted rate (little-endian), 1 byte of flags (bit 0: the restricted
// platform), then the file. Every result must be one the parser's rules allow.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "caps/usb_caps.h"
#include "fuzz/fuzz_support.h"
#include "host/property_control.h"

namespace {

constexpr uint32_t kUntouched = 77;

// Whether rate is the value of a number in text, read as the parser reads one
// (digits with or without the sign before them, saturated to 32 bits, kept as
// an unsigned rate).
bool listed(const std::string& text, uint32_t rate) {
    for (size_t at = 0; at < text.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) continue;
        if (at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]))) continue;
        // The whole run of digits: a long one saturates, and its tail is no number.
        size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        // A sign before the digits belongs to them only where it is no delimiter.
        if (static_cast<uint32_t>(korvane_fuzz::decimal_of(text.substr(at, end - at))) == rate) return true;
        const bool signed_number = at > 0 && (text[at - 1] == '-' || text[at - 1] == '+');
        if (signed_number &&
            static_cast<uint32_t>(korvane_fuzz::decimal_of(text.substr(at - 1, end - at + 1))) == rate)
            return true;
    }
    return false;
}

void check_section(const char* section, const std::string& text, uint32_t wanted, bool restricted) {
    uint32_t channels = kUntouched, rate = wanted;
    card_layout layout = {PCM_FORMAT_S8, kUntouched};
    const int status = get_usb_capabilities(section, &channels, &rate, 1, &layout);
    FUZZ_CHECK(status == 0 || status == -EINVAL);
    FUZZ_CHECK(channels == kUntouched || channels == 1 || channels == 2);
    if (status != 0) {
        FUZZ_CHECK(rate == wanted);
        FUZZ_CHECK(layout.format == PCM_FORMAT_S8 && layout.channels == kUntouched);
        return;
    }
    FUZZ_CHECK(channels == 1 || channels == 2);
    // The card is asked for the stream's own frames, or for a layout it lists
    // (16-bit among them, at a count that reads as no count).
    if (is_plain_16_bit(layout)) {
        FUZZ_CHECK(layout.channels == channels || text.find("S16_LE") != std::string::npos);
    } else {
        FUZZ_CHECK(layout.channels >= 1 && layout.channels <= 255);
        FUZZ_CHECK(text.find(card_format_name(layout.format)) != std::string::npos);
    }
    // Only a rate some card runs at is ever chosen.
    FUZZ_CHECK(rate >= 8000 && rate <= 768000);
    const bool restricted_playback = restricted && std::strcmp(section, "Playback") == 0;
    if (restricted_playback) FUZZ_CHECK(rate == 8000);
    else FUZZ_CHECK(rate == wanted || listed(text, rate));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint32_t wanted = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                            uint32_t(data[3]) << 24;
    const bool restricted = (data[4] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);
    korvane_fuzz::write_file("card1/stream0", text.data(), text.size());
    host::property_set("platform_cpu_zq", restricted ? "1" : nullptr);
    // The parser stops at the first zero byte, as a text does.
    const std::string seen = text.substr(0, text.find('\0'));
    check_section("Playback", seen, wanted, restricted);
    check_section("Capture", seen, wanted, restricted);
    korvane_fuzz::forget_history();
    return 0;
}
