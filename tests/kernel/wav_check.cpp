// The real-kernel judge's measurements of WAV files, with the harness's own
// measuring code: frame counts, a tone's SINAD, where two recordings part, what
// a card's wider samples hold, and the capture signal with low bits set.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/kernel/wide_wav.h"
#include "tools/analysis.h"
#include "tools/audio_in.h"
#include "tools/audio_out.h"

namespace {

constexpr char k_usage[] =
    "usage: wav-check frames WAV\n"
    "       wav-check sinad WAV FREQ [FROM_S TO_S]   channel 0; default: all but 0.1 s at either end\n"
    "       wav-check compare EXPECTED.wav GOT.wav   frame by frame; GOT may hold runs of silence more\n"
    "       wav-check match GOT.wav WANT.wav        each sound of GOT found in WANT, in order, frame by frame\n"
    "       wav-check layout WAV                    samples with bits below the top 16, and beyond channel 2\n"
    "       wav-check low-bits REF.wav BITS WIDE.wav ROUNDED.wav\n"
    "                                               REF widened to BITS with low bits set; what a reader\n"
    "                                               rounding to 16 bits (half up, saturated) must get\n";

bool load(const char* path, harness::audio* a) {
    harness::read_notes notes;  // a file shorter than its header is judged as it is
    std::string why;
    if (harness::read_audio(path, 0, 0, a, &notes, &why)) return true;
    std::fprintf(stderr, "wav-check: %s\n", why.c_str());
    return false;
}

int frames(const char* path) {
    harness::audio a;
    if (!load(path, &a)) return 1;
    size_t silent = 0;  // trailing frames of zeros
    while (silent < a.samples.size() && a.samples[a.samples.size() - 1 - silent] == 0) ++silent;
    std::printf("frames %zu rate %u channels %u silent_tail %zu\n", a.frames(), a.rate, a.channels,
                silent / std::max(a.channels, 1u));
    return 0;
}

int sinad(int argc, char** argv) {
    harness::audio a;
    if (!load(argv[2], &a)) return 1;
    const double freq = std::atof(argv[3]);
    const double from_s = argc > 5 ? std::atof(argv[4]) : 0.1;
    const double to_s = argc > 5 ? std::atof(argv[5]) : double(a.frames()) / a.rate - 0.1;
    const auto from = size_t(std::max(0.0, from_s) * a.rate);
    const auto to = std::min(a.frames(), size_t(std::max(0.0, to_s) * a.rate));
    const harness::tone_quality q = harness::measure_tone(a.samples, a.channels, 0, freq, a.rate, from, to);
    std::printf("sinad %.2f level %.2f spur %.1f at %.0f\n", q.sinad_db, q.level_dbfs, q.spur_dbc, q.spur_hz);
    return 0;
}

bool silent_frame(const harness::audio& a, size_t f) {
    for (unsigned c = 0; c < a.channels; ++c)
        if (a.samples[f * a.channels + c] != 0) return false;
    return true;
}

// expected (the simulated card's) against got (what a real card received): got
// may hold runs of silence that expected has not, where the emulated card ran
// dry (before a start, across a standby, after the end); every other frame must
// equal expected's, in order.
int compare(const char* path_expected, const char* path_got) {
    harness::audio e, g;
    if (!load(path_expected, &e) || !load(path_got, &g)) return 1;
    if (e.channels != g.channels || e.channels == 0) {
        std::printf("channels %u and %u\n", e.channels, g.channels);
        return 0;
    }
    size_t i = 0, j = 0, inserted = 0, runs = 0, differing = 0, first = size_t(-1);
    while (i < e.frames() && j < g.frames()) {
        if (std::equal(&e.samples[i * e.channels], &e.samples[(i + 1) * e.channels], &g.samples[j * g.channels])) {
            ++i, ++j;
            continue;
        }
        if (silent_frame(g, j)) {
            const size_t from = j;
            while (j < g.frames() && silent_frame(g, j)) ++j;
            inserted += j - from;
            ++runs;
            continue;
        }
        if (first == size_t(-1)) first = i;
        ++differing, ++i, ++j;
    }
    size_t rest = 0;  // got's frames past the matched ones: silence, or not
    bool rest_silent = true;
    for (; j < g.frames(); ++j, ++rest) rest_silent = rest_silent && silent_frame(g, j);
    std::printf("frames %zu %zu matched %zu differing %zu first %lld silent_runs %zu silent_frames %zu "
                "missing %zu rest %zu rest_silent %d\n",
                e.frames(), g.frames(), i - differing, differing, first == size_t(-1) ? -1LL : (long long)first,
                runs, inserted, e.frames() - i, rest, rest_silent ? 1 : 0);
    return 0;
}

// Where GOT holds WANT, in order: each sound of GOT (after silence or a
// difference) is looked up in WANT past the last match and followed frame by
// frame up to the next difference. Samples compare at full width, over the
// channels both have; GOT's channels beyond WANT's must be 0. Sound found
// nowhere is unmatched, a window at a time; a repeat is unmatched too, as WANT
// is only searched forward. The tail is what GOT holds after its last match;
// WANT's skipped sound, what of it never arrived.
bool load_wide(const char* path, wav_check::wide_audio* a) {
    std::string why;
    if (wav_check::read_wide(path, a, &why)) return true;
    std::fprintf(stderr, "wav-check: %s\n", why.c_str());
    return false;
}

bool wide_silent(const wav_check::wide_audio& a, size_t f) {
    for (unsigned c = 0; c < a.channels; ++c)
        if (a.samples[f * a.channels + c] != 0) return false;
    return true;
}

bool frame_equal(const wav_check::wide_audio& got, size_t g, const wav_check::wide_audio& want, size_t w) {
    for (unsigned c = 0; c < got.channels; ++c) {
        const int32_t expected = c < want.channels ? want.samples[w * want.channels + c] : 0;
        if (got.samples[g * got.channels + c] != expected) return false;
    }
    return true;
}

// The frames of [from, to) that are not silence.
size_t sound_in(const wav_check::wide_audio& a, size_t from, size_t to) {
    size_t n = 0;
    for (size_t f = from; f < to; ++f) n += wide_silent(a, f) ? 0 : 1;
    return n;
}

// The first w >= from where WANT holds GOT's frames [g, g + window); WANT's size if none.
size_t find_in(const wav_check::wide_audio& got, size_t g, size_t window, const wav_check::wide_audio& want,
               size_t from) {
    for (size_t w = from; w + window <= want.frames(); ++w) {
        size_t k = 0;
        while (k < window && frame_equal(got, g + k, want, w + k)) ++k;
        if (k == window) return w;
    }
    return want.frames();
}

int match(const char* got_path, const char* want_path) {
    wav_check::wide_audio got, want;
    if (!load_wide(got_path, &got) || !load_wide(want_path, &want)) return 1;
    size_t want_sound = 0;
    while (want_sound < want.frames() && wide_silent(want, want_sound)) ++want_sound;
    std::printf("got %zu want %zu want_sound %zu\n", got.frames(), want.frames(), want_sound);
    size_t g = 0, w = 0, segments = 0, equal = 0, unmatched = 0, silent = 0, last_end = 0, skipped = 0;
    while (g < got.frames()) {
        if (wide_silent(got, g)) {
            ++silent, ++g;
            continue;
        }
        const size_t window = std::min<size_t>(64, got.frames() - g);
        const size_t at = find_in(got, g, window, want, w);
        if (at == want.frames()) {  // a window on, so that noise costs no quadratic search
            unmatched += window, g += window;
            continue;
        }
        size_t n = 0;
        while (g + n < got.frames() && at + n < want.frames() && frame_equal(got, g + n, want, at + n)) ++n;
        std::printf("segment got %zu want %zu frames %zu\n", g, at, n);
        skipped += sound_in(want, w, at);
        ++segments, equal += n, g += n, w = at + n, last_end = g;
    }
    skipped += sound_in(want, w, want.frames());
    std::printf("segments %zu equal %zu unmatched %zu silent %zu\n", segments, equal, unmatched, silent);
    std::printf("tail %zu sound %zu want_skipped_sound %zu\n", got.frames() - last_end,
                sound_in(got, last_end, got.frames()), skipped);
    return 0;
}

// What a card's frames hold beyond the module's 16-bit stereo: samples with any
// bit set below the top 16, and samples not 0 on the channels past the second.
int layout(const char* path) {
    wav_check::wide_audio a;
    if (!load_wide(path, &a)) return 1;
    size_t low = 0, extra = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        low += (a.samples[i] & 0xffff) != 0 ? 1 : 0;
        extra += i % a.channels >= 2 && a.samples[i] != 0 ? 1 : 0;
    }
    std::printf("frames %zu channels %u low_bits_set %zu extra_channels_set %zu\n", a.frames(), a.channels, low,
                extra);
    return 0;
}

// The low parts a sample of k low bits takes in turn: each side of a half,
// the half itself (up, by the rounding), the least and the most.
int64_t low_part(size_t i, unsigned k) {
    const int64_t half = int64_t(1) << (k - 1);
    const int64_t parts[] = {0, 1, half - 1, half, half + 1, (half << 1) - 1};
    return parts[i % 6];
}

int64_t rounded_16(int64_t wide, unsigned k) {
    const int64_t r = (wide + (int64_t(1) << (k - 1))) >> k;  // floor of x + 1/2: half up
    return std::clamp<int64_t>(r, -32768, 32767);
}

// REF's 16-bit samples widened to BITS (24 or 32) with low bits set, and every
// 10 ms the extremes: channel 1 at the largest value (which rounds past the top
// and saturates), channel 2 at the least plus a half (which rounds up).
int low_bits(char** argv) {
    const unsigned bits = unsigned(std::atoi(argv[3]));
    if (bits != 24 && bits != 32) {
        std::fputs(k_usage, stderr);
        return 2;
    }
    wav_check::wide_audio ref;
    if (!load_wide(argv[2], &ref)) return 1;
    const unsigned k = bits - 16;
    const int64_t step = int64_t(1) << k;  // one 16-bit step in the wide sample
    wav_check::wide_audio wide = ref, rounded = ref;
    for (size_t i = 0; i < ref.samples.size(); ++i) {
        const size_t frame = i / ref.channels, channel = i % ref.channels;
        int64_t v = int64_t(ref.samples[i] / 65536) * step + low_part(i, k);
        if (frame % (ref.rate / 100) == 0 && channel < 2) v = channel == 0 ? 32768 * step - 1 : -32768 * step + step / 2;
        wide.samples[i] = int32_t(v * (int64_t(1) << (32 - bits)));
        rounded.samples[i] = int32_t(rounded_16(v, k) * 65536);
    }
    std::string why;
    if (!harness::write_wide_wav(argv[4], wide.rate, wide.channels, bits, wide.samples, &why) ||
        !harness::write_wide_wav(argv[5], rounded.rate, rounded.channels, 16, rounded.samples, &why)) {
        std::fprintf(stderr, "wav-check: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "frames" && argc == 3) return frames(argv[2]);
    if (what == "sinad" && (argc == 4 || argc == 6)) return sinad(argc, argv);
    if (what == "compare" && argc == 4) return compare(argv[2], argv[3]);
    if (what == "match" && argc == 4) return match(argv[2], argv[3]);
    if (what == "layout" && argc == 3) return layout(argv[2]);
    if (what == "low-bits" && argc == 6) return low_bits(argv);
    std::fputs(k_usage, stderr);
    return 2;
}
