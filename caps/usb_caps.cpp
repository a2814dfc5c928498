#include "caps/usb_caps.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "caps/card_layout_choice.h"
#include "core/decimal.h"
#include "core/log_macros.h"
#include "platform/utils.h"

namespace {

constexpr size_t kTextBytes = 100000;  // the last byte stays zero: the text always ends
constexpr uint32_t kMaxWantedRate = 48000;
constexpr uint32_t kRestrictedRate = 8000;
// No USB card runs outside these rates. A number past 32 bits saturates beyond
// them and a negative one falls below, so neither can pass for a rate.
constexpr int32_t kLowestCardRate = 8000;
constexpr int32_t kHighestCardRate = 768000;

struct rate_facts {
    bool wanted_supported = false;
    bool offers_restricted_rate = false;
    uint32_t last_usable = 0;  // the last entry that is a card rate; 0 when there is none
};

// One pass over the tokens of the rates value; the list itself is never needed.
rate_facts scan_rates(char* list, uint32_t wanted) {
    rate_facts facts;
    char* position = nullptr;
    const char* delimiters = kFirstRateDelimiters;
    for (char* token = strtok_r(list, delimiters, &position); token != nullptr;
         token = strtok_r(nullptr, delimiters, &position)) {
        delimiters = kRateDelimiters;
        const int32_t number = read_decimal(token);
        // A continuous range ends in "(continuous)", which reads as 0: never a rate.
        // Nor is any number outside the card rates: taken, it would size the stream.
        if (number < kLowestCardRate || number > kHighestCardRate) continue;
        const auto entry = static_cast<uint32_t>(number);
        if (entry == wanted && entry <= kMaxWantedRate) facts.wanted_supported = true;
        if (entry == kRestrictedRate) facts.offers_restricted_rate = true;
        facts.last_usable = entry;
    }
    return facts;
}

bool platform_is_restricted() {
    char value[PROPERTY_VALUE_MAX] = {};
    property_get("platform_cpu_zq", value, "false");
    return strcmp(value, "false") != 0;
}

// Chooses the rate from the rates value (from its leading space, length bytes).
int choose_rate(const char* value, size_t length, const char* section, uint32_t* rate) {
    char* copies = static_cast<char*>(malloc(2 * (length + 1)));
    if (copies == nullptr) {
        ALOGE("ERROR: no memory for the rates of %s", section);
        return -ENOMEM;
    }
    char* count_copy = copies;
    char* list_copy = copies + length + 1;
    memcpy(count_copy, value, length);
    count_copy[length] = '\0';
    memcpy(list_copy, count_copy, length + 1);

    int status = 0;
    if (getnumOfRates(count_copy) == 0) {
        ALOGE("ERROR: Could not get rate size, returning");
        status = -EINVAL;
    } else {
        const rate_facts facts = scan_rates(list_copy, *rate);
        const bool restricted_playback = platform_is_restricted() && strcmp(section, "Playback") == 0;
        if (restricted_playback && !facts.offers_restricted_rate) {
            ALOGE("ERROR: zq not support usb_audio Playback!");
            status = -EINVAL;
        } else if (restricted_playback) {
            *rate = kRestrictedRate;
        } else if (!facts.wanted_supported && facts.last_usable == 0) {
            ALOGE("ERROR: no usable sample rate in the %s rates", section);
            status = -EINVAL;
        } else if (!facts.wanted_supported) {
            *rate = facts.last_usable;
            ALOGE("sampleRate do not support!! Using Need resampler!!");
        }
    }
    free(copies);
    return status;
}

// Finds the section and its two values in text; first occurrences win, and the
// searches run to the end of the text (the next section is no bound).
int parse_section(const char* text, const char* section, uint32_t* channels, uint32_t* rate,
                  card_layout* layout) {
    const char* mark = strstr(text, section);
    if (mark == nullptr) {
        ALOGE("ERROR:%s section not found in usb config file", section);
        return -EINVAL;
    }
    const char* label = strstr(mark, "Channels:");
    if (label == nullptr) {
        ALOGE("ERROR: Could not find Channels information");
        return -EINVAL;
    }
    const char* value = strchr(label, ' ');
    if (value == nullptr) {
        ALOGE("ERROR: Channel section not found in usb config file");
        return -EINVAL;
    }
    *channels = read_decimal(value) == 1 ? 1 : 2;

    label = strstr(mark, "Rates:");
    if (label == nullptr) {
        ALOGE("ERROR: Cant find rates information");
        return -EINVAL;
    }
    value = strchr(label, ' ');
    if (value == nullptr) {
        ALOGE("ERROR: Channel section not found in usb config file");
        return -EINVAL;
    }
    const char* end = strchr(value, '\n');
    if (end == nullptr) {
        ALOGE("ERROR: end of line not found");
        return -EINVAL;
    }
    const int status = choose_rate(value, static_cast<size_t>(end - value), section, rate);
    if (status == 0) *layout = choose_card_layout(mark, section, *channels);
    return status;
}

}  // namespace

int get_usb_capabilities(const char* section, uint32_t* channels, uint32_t* rate, int card,
                         card_layout* layout) {
    char path[32];
    const int length = snprintf(path, sizeof path, "/proc/asound/card%d/stream0", card);
    ALOGD("path = %s", path);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        // The cut path names no card of this one: refuse it rather than open it.
        ALOGE("ERROR: failed to open config file %s error: %d\n", path, ENAMETOOLONG);
        return -EINVAL;
    }
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        ALOGE("ERROR: failed to open config file %s error: %d\n", path, errno);
        return -EINVAL;
    }
    struct stat status;
    if (fstat(fd, &status) < 0) {
        ALOGE("ERROR: failed to stat %s error %d\n", path, errno);
        close(fd);
        return -EINVAL;
    }
    char* text = static_cast<char*>(calloc(kTextBytes, 1));
    if (text == nullptr) {
        ALOGE("ERROR: no memory to read %s", path);
        close(fd);
        return -ENOMEM;
    }
    // One read; a failed or short read leaves a shorter (maybe empty) text.
    const ssize_t got = read(fd, text, kTextBytes - 1);
    (void)got;
    const int result = parse_section(text, section, channels, rate, layout);
    if (result == 0) ALOGD("sampleRate: %d", static_cast<int>(*rate));
    if (result == 0 && !is_plain_16_bit(*layout))
        ALOGD("card layout: %s, %u channels", card_format_name(layout->format), layout->channels);
    close(fd);
    free(text);
    return result;
}
