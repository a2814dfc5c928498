// The real-kernel judge's measurements of WAV files, with the harness's own
// measuring code: frame counts, a tone's SINAD, and where two recordings part.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/analysis.h"
#include "tools/audio_file.h"

namespace {

constexpr char k_usage[] =
    "usage: wav-check frames WAV\n"
    "       wav-check sinad WAV FREQ [FROM_S TO_S]   channel 0; default: all but 0.1 s at either end\n"
    "       wav-check compare EXPECTED.wav GOT.wav   frame by frame; GOT may hold runs of silence more\n"
    "       wav-check match GOT.wav WANT.wav        each sound of GOT found in WANT, in order, frame by frame\n";

bool load(const char* path, harness::audio* a) {
    std::string short_by, why;  // a file shorter than its header is judged as it is
    if (harness::read_audio(path, 0, 0, a, &short_by, &why)) return true;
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
// frame (over the leading channels both have) up to the next difference. Sound
// found nowhere is unmatched, a window at a time; a repeat is unmatched too, as
// WANT is only searched forward.
bool frame_equal(const harness::audio& a, size_t i, const harness::audio& b, size_t j, unsigned ch) {
    for (unsigned c = 0; c < ch; ++c)
        if (a.samples[i * a.channels + c] != b.samples[j * b.channels + c]) return false;
    return true;
}

// The first w >= from where WANT holds GOT's frames [g, g + window); WANT's size if none.
size_t find_in(const harness::audio& got, size_t g, size_t window, const harness::audio& want,
               size_t from, unsigned ch) {
    for (size_t w = from; w + window <= want.frames(); ++w) {
        size_t k = 0;
        while (k < window && frame_equal(got, g + k, want, w + k, ch)) ++k;
        if (k == window) return w;
    }
    return want.frames();
}

int match(const char* got_path, const char* want_path) {
    harness::audio got, want;
    if (!load(got_path, &got) || !load(want_path, &want)) return 1;
    const unsigned ch = std::min(got.channels, want.channels);
    size_t want_sound = 0;
    while (want_sound < want.frames() && silent_frame(want, want_sound)) ++want_sound;
    std::printf("got %zu want %zu want_sound %zu\n", got.frames(), want.frames(), want_sound);
    size_t g = 0, w = 0, segments = 0, equal = 0, unmatched = 0, silent = 0;
    while (g < got.frames()) {
        if (silent_frame(got, g)) {
            ++silent, ++g;
            continue;
        }
        const size_t window = std::min<size_t>(64, got.frames() - g);
        const size_t at = find_in(got, g, window, want, w, ch);
        if (at == want.frames()) {  // a window on, so that noise costs no quadratic search
            unmatched += window, g += window;
            continue;
        }
        size_t n = 0;
        while (g + n < got.frames() && at + n < want.frames() && frame_equal(got, g + n, want, at + n, ch)) ++n;
        std::printf("segment got %zu want %zu frames %zu\n", g, at, n);
        ++segments, equal += n, g += n, w = at + n;
    }
    std::printf("segments %zu equal %zu unmatched %zu silent %zu\n", segments, equal, unmatched, silent);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "frames" && argc == 3) return frames(argv[2]);
    if (what == "sinad" && (argc == 4 || argc == 6)) return sinad(argc, argv);
    if (what == "compare" && argc == 4) return compare(argv[2], argv[3]);
    if (what == "match" && argc == 4) return match(argv[2], argv[3]);
    std::fputs(k_usage, stderr);
    return 2;
}
