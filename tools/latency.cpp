/*
 * Makes the signal that is played and finds it again in what was recorded. mark_train and
 * find_mark both draw the chirp through template_at, each at its own rate, so the shape searched
 * for is the shape written even when the two rates differ. fit_clock turns read times into a line
 * from frame to second, which gives a position from find_mark its time, and spread_of sums up a
 * set of measurements.
 */
#include "tools/latency.h"

#include <algorithm>
#include <cmath>

#include "tools/analysis.h"

namespace harness {

namespace {

constexpr double k_low_hz = 500, k_high_hz = 5000;
constexpr double k_level = 0.5;  // of full scale: no converter's ripple clips it

// The chirp at t seconds from its start; 0 outside it.
double chirp(double t) {
    const double length = k_mark_ms / 1000;
    if (t < 0 || t >= length) return 0;
    const double sweep = (k_high_hz - k_low_hz) / length;
    // The integral of a frequency rising linearly from k_low_hz: over the 10 ms it comes to 5 +
    // 22.5 = 27.5 cycles.
    const double phase = 2 * M_PI * (k_low_hz * t + sweep * t * t / 2);
    return k_level * 0.5 * (1 - std::cos(2 * M_PI * t / length)) * std::sin(phase);
}

std::vector<double> template_at(uint32_t rate) {
    std::vector<double> t(size_t(std::lround(k_mark_ms / 1000 * rate)));
    for (size_t i = 0; i < t.size(); ++i) t[i] = chirp(double(i) / rate);
    return t;
}

// Normalised correlation of the template with channel's samples from frame at.
double correlation(const std::vector<double>& mark, double mark_energy, const std::vector<int16_t>& samples,
                   unsigned channels, size_t at) {
    // Dividing by both energies takes the echo's loudness out, so a quiet echo scores as high as a
    // loud one; digital silence has no energy and scores 0.
    double dot = 0, energy = 0;
    for (size_t i = 0; i < mark.size(); ++i) {
        const double s = samples[(at + i) * channels];
        dot += mark[i] * s;
        energy += s * s;
    }
    return energy > 0 ? dot / std::sqrt(mark_energy * energy) : 0;
}

}  // namespace

std::vector<int16_t> mark_train(unsigned marks, uint32_t rate, size_t chunk_frames,
                                std::vector<size_t>* mark_at) {
    const auto frames_of = [rate](double ms) { return size_t(std::lround(ms / 1000 * rate)); };
    // Rounds up to a whole write: the first mark's 600 ms is frame 26460 at 44100 Hz, which with
    // writes of 1024 frames moves to 26 x 1024 = 26624.
    const auto on_chunk = [chunk_frames](size_t frame) { return (frame + chunk_frames - 1) / chunk_frames * chunk_frames; };
    mark_at->clear();
    for (unsigned k = 0; k < marks; ++k) mark_at->push_back(on_chunk(frames_of(k_lead_ms + k * k_mark_every_ms)));
    const size_t total = mark_at->empty() ? 0 : mark_at->back() + frames_of(k_mark_every_ms + k_tail_ms);
    std::vector<int16_t> samples(total * 2, 0);
    const std::vector<double> mark = template_at(rate);
    for (const size_t at : *mark_at) {
        for (size_t i = 0; i < mark.size(); ++i) {
            const auto v = int16_t(std::lround(mark[i] * 32767));
            samples[(at + i) * 2] = samples[(at + i) * 2 + 1] = v;
        }
    }
    return samples;
}

bool fit_clock(const std::vector<double>& returned_s, const std::vector<double>& frames,
               double nominal_rate, stream_clock* out) {
    if (returned_s.size() < 3 || returned_s.size() != frames.size()) return false;
    const double rate = fitted_rate(returned_s, frames);
    out->per_frame = rate > 0 ? 1 / rate : 1 / nominal_rate;
    out->at_s = returned_s[0] - frames[0] * out->per_frame;
    // Lateness only ever adds to a read's time, so the smallest offset wins: at 16000 Hz, 1600
    // frames back at 0.130 s and 3200 at 0.205 s give 0.030 and 0.005, and frame 0 lies at 0.005
    // s.
    for (size_t i = 1; i < returned_s.size(); ++i)
        out->at_s = std::min(out->at_s, returned_s[i] - frames[i] * out->per_frame);
    return true;
}

double find_mark(const std::vector<int16_t>& samples, unsigned channels, uint32_t rate, size_t from,
                 size_t to) {
    const std::vector<double> mark = template_at(rate);
    double mark_energy = 0;
    for (const double m : mark) mark_energy += m * m * 32767.0 * 32767.0;
    std::vector<double> scaled(mark);
    for (double& m : scaled) m *= 32767;
    const size_t frames = samples.size() / channels;
    if (frames < mark.size()) return -1;
    // Keeps the whole template inside the samples at each start tried.
    to = std::min(to, frames - mark.size());
    double best = 0;
    size_t best_at = 0;
    for (size_t at = from; at < to; ++at) {
        const double c = correlation(scaled, mark_energy, samples, channels, at);
        if (c > best) {
            best = c;
            best_at = at;
        }
    }
    if (best < 0.5) return -1;
    // A parabola through the peak and its neighbours places it between frames.
    if (best_at == 0 || best_at + 1 >= to) return double(best_at);
    const double l = correlation(scaled, mark_energy, samples, channels, best_at - 1);
    const double r = correlation(scaled, mark_energy, samples, channels, best_at + 1);
    const double bend = l - 2 * best + r;
    // A peak bends down, so bend is negative and the shift goes towards the higher neighbour:
    // 0.80, 0.90, 0.85 give -0.05 / 2 / -0.15, a sixth of a frame later.
    return double(best_at) + (bend < 0 ? 0.5 * (l - r) / bend : 0);
}

// Sorts its own copy, so the caller's list keeps its order, which median_mark relies on. An even
// count takes the mean of the middle two: 1, 3, 4, 10 give 3.5.
spread spread_of(std::vector<double> values) {
    spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

}  // namespace harness
