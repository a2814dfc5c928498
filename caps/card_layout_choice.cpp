#include "caps/card_layout_choice.h"

#include <string.h>

#include "core/decimal.h"

namespace {

// The formats the module lays samples into, most preferred first: the 16-bit
// form needs no widening, the little-endian ones no swapping.
constexpr pcm_format kPreferred[] = {
    PCM_FORMAT_S16_LE, PCM_FORMAT_S24_3LE, PCM_FORMAT_S24_LE, PCM_FORMAT_S32_LE,
    PCM_FORMAT_S16_BE, PCM_FORMAT_S24_3BE, PCM_FORMAT_S24_BE, PCM_FORMAT_S32_BE,
};
constexpr int kNotUsable = sizeof kPreferred / sizeof kPreferred[0];
constexpr int32_t kMostChannels = 255;  // pcm_config holds more, no USB card sends more

const char* find(const char* from, const char* end, const char* needle) {
    if (from >= end) return nullptr;
    return static_cast<const char*>(memmem(from, static_cast<size_t>(end - from), needle, strlen(needle)));
}

bool splits_formats(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The place in kPreferred of the token [begin, end), or kNotUsable.
int preference_of(const char* begin, const char* end) {
    const auto length = static_cast<size_t>(end - begin);
    for (int i = 0; i < kNotUsable; ++i) {
        const char* name = card_format_name(kPreferred[i]);
        if (strlen(name) == length && memcmp(name, begin, length) == 0) return i;
    }
    return kNotUsable;
}

// The most preferred usable format among the formats of [begin, end).
int best_format(const char* begin, const char* end) {
    int best = kNotUsable;
    while (begin < end) {
        while (begin < end && splits_formats(*begin)) ++begin;
        const char* token = begin;
        while (begin < end && !splits_formats(*begin)) ++begin;
        if (begin > token) {
            const int preference = preference_of(token, begin);
            if (preference < best) best = preference;
        }
    }
    return best;
}

// The section runs from its mark to the next "Playback:" or "Capture:" after it.
const char* section_end(const char* mark, const char* section) {
    const char* from = mark + strlen(section);
    const char* end = from + strlen(from);
    const char* playback = find(from, end, "Playback:");
    const char* capture = find(from, end, "Capture:");
    if (playback != nullptr) end = playback;
    if (capture != nullptr && capture < end) end = capture;
    return end;
}

}  // namespace

card_layout choose_card_layout(const char* mark, const char* section, uint32_t channels) {
    const card_layout plain = {PCM_FORMAT_S16_LE, channels};
    const char* end = section_end(mark, section);
    int first_usable = kNotUsable;
    int32_t first_count = 0;
    // Each altset's count is the next "Channels:" after its "Format:". One label
    // found serves every altset before it, so the scan stays linear.
    const char* label = nullptr;
    bool labels_left = true;
    for (const char* format = find(mark, end, "Format:"); format != nullptr;
         format = find(format + 1, end, "Format:")) {
        const char* formats = format + strlen("Format:");
        const char* line_end = static_cast<const char*>(memchr(formats, '\n', static_cast<size_t>(end - formats)));
        const int best = best_format(formats, line_end != nullptr ? line_end : end);
        if (labels_left && (label == nullptr || label < format)) {
            label = find(format, end, "Channels:");
            labels_left = label != nullptr;
        }
        const char* space = labels_left ? strchr(label, ' ') : nullptr;
        const int32_t count = space != nullptr ? read_decimal(space) : 0;
        if (best == 0 && count >= 0 && count <= 2) return plain;
        if (first_usable == kNotUsable && best != kNotUsable) {
            first_usable = best;
            first_count = count;
        }
    }
    if (first_usable == kNotUsable || first_count > kMostChannels) return plain;
    const uint32_t card_channels = first_count == 1 || first_count >= 3 ? static_cast<uint32_t>(first_count) : 2;
    return {kPreferred[first_usable], card_channels};
}
