// The measuring code against converters whose answers are known: a perfect one
// (the exact tone at every output instant, rounded), the same with a known gain,
// delay, spur or noise, and a real one that forgets its state between chunks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "bench/measure.h"
#include "bench/subject.h"
#include "platform/resampler.h"

namespace korvane_bench {
namespace {

struct flaws {
    double gain = 1, delay_frames = 0;
    uint64_t held = 0;  // output frames kept back, as a converter that trims its start-up
    double spur_hz = 0, spur_db = 0;  // a second tone this far below the test tone
    double noise_lsb = 0;  // Gaussian noise of this RMS, as a converter passes its input's on
};

// Output frame k is due once the input frame at its instant k * in / out has come.
class perfect : public subject {
  public:
    perfect(const rate_pair& p, const flaws& f)
        : p_(p),
          f_(f),
          noise_(gaussian_noise(f.noise_lsb > 0 ? kNoiseFrames : 0, f.noise_lsb, 1)) {}
    // A tone past the lower Nyquist has no place in the output: silence.
    void expect_tone(double freq) override {
        freq_ = freq;
        gone_ = freq >= std::min(p_.in, p_.out) / 2.0;
    }
    bool process(const int16_t*, size_t in_frames, int16_t* out, size_t room, size_t& used,
                 size_t& made) override {
        made = 0;
        used = in_frames;
        taken_ += in_frames;
        while (made < room && (next_ + f_.held) * p_.in < taken_ * p_.out) {
            const double t = double(next_) / p_.out;
            double v = gone_ ? 0 : f_.gain * kAmplitude *
                       std::sin(2 * M_PI * freq_ * (t - f_.delay_frames / p_.out));
            if (f_.spur_hz > 0)
                v += kAmplitude * std::pow(10, -f_.spur_db / 20) * std::sin(2 * M_PI * f_.spur_hz * t);
            if (!noise_.empty()) v += noise_[next_ % kNoiseFrames];
            for (unsigned c = 0; c < p_.channels; ++c)
                out[made * p_.channels + c] = int16_t(std::lround(c == 0 ? v : -v));
            ++made;
            ++next_;
        }
        return true;
    }

  private:
    static constexpr size_t kNoiseFrames = size_t(1) << 18;  // past any measurement's span
    rate_pair p_;
    flaws f_;
    std::vector<double> noise_;
    double freq_ = 0;
    bool gone_ = false;
    uint64_t taken_ = 0, next_ = 0;
};

std::unique_ptr<subject> make_perfect(const rate_pair& p, const void* f) {
    return std::make_unique<perfect>(p, *static_cast<const flaws*>(f));
}

// Our converter, reset before every chunk: each chunk starts from silence.
class forgetful : public subject {
  public:
    explicit forgetful(const rate_pair& p) {
        EXPECT_EQ(0, create_resampler(p.in, p.out, p.channels, 4, nullptr, &r_));
    }
    ~forgetful() override { release_resampler(r_); }
    bool process(const int16_t* in, size_t in_frames, int16_t* out, size_t room, size_t& used,
                 size_t& made) override {
        r_->reset(r_);
        used = in_frames;
        made = room;
        return r_->resample_from_input(r_, const_cast<int16_t*>(in), &used, out, &made) == 0;
    }

  private:
    resampler_itfe* r_ = nullptr;
};

constexpr uint32_t kFour = 4;

std::unique_ptr<subject> make_forgetful(const rate_pair& p, const void*) {
    return std::make_unique<forgetful>(p);
}

// Output rounding alone: A^2 / 2 against 1/12 LSB^2.
double rounding_only_db() { return 10 * std::log10(kAmplitude * kAmplitude / 2 * 12); }

TEST(Measure, PerfectConverterMeetsTheRoundingBound) {
    for (const rate_pair p : {rate_pair{44100, 48000, 2}, rate_pair{48000, 16000, 1}}) {
        const flaws none;
        const quality_figures q = measure_quality({"perfect", make_perfect, &none}, p);
        ASSERT_TRUE(q.ok);
        EXPECT_NEAR(rounding_only_db(), q.sinad_997, 0.3) << p.in << "->" << p.out;
        EXPECT_NEAR(rounding_only_db(), q.sinad_worst, 0.5);
        EXPECT_NEAR(0, q.passband, 0.001);
        EXPECT_NEAR(0, q.delay_frames, 0.02);
        EXPECT_GT(q.rejection, 125) << "the noise floor of int16 output lies lower";
    }
}

TEST(Measure, KnownGainDelayAndSpur) {
    const rate_pair p{44100, 48000, 1};
    flaws f;
    f.gain = 0.99;
    f.delay_frames = 37.25;
    f.held = 700;
    f.spur_hz = 23111;
    f.spur_db = 100;
    const quality_figures q = measure_quality({"flawed", make_perfect, &f}, p);
    ASSERT_TRUE(q.ok);
    EXPECT_NEAR(20 * std::log10(0.99), q.passband, 0.001);
    EXPECT_NEAR(737.25, q.delay_frames, 1.0) << "held-back frames are delay too";
    EXPECT_NEAR(100, q.rejection, 0.3);
}

// Going down, a spur below one LSB on a silent output rounds away unless noise
// carries it through the rounding, as the dithered rejection tones' noise does.
TEST(Measure, SpurBelowOneLsbShowsThroughNoise) {
    const rate_pair p{48000, 16000, 1};
    struct row {
        double noise_lsb, spur_db;
        double low, high;  // the rejection read
    };
    const row rows[] = {
        {0, 110, 140, 1e9},           // 0.09 LSB: the output is exact silence
        {kDitherLsb, 110, 109, 111},  // found within a dB through the noise
        {kDitherLsb, 0, 118, 126},    // the noise's own largest line (122 dB)
    };
    for (const row& r : rows) {
        flaws f;
        f.noise_lsb = r.noise_lsb;
        f.spur_hz = r.spur_db > 0 ? 5111 : 0;
        f.spur_db = r.spur_db;
        const quality_figures q = measure_quality({"noisy", make_perfect, &f}, p);
        ASSERT_TRUE(q.ok);
        EXPECT_GE(q.rejection, r.low) << r.noise_lsb << " LSB, spur " << r.spur_db << " dB";
        EXPECT_LE(q.rejection, r.high) << r.noise_lsb << " LSB, spur " << r.spur_db << " dB";
    }
}

// The rejection tones' noise: its RMS on top of the tone's rounding, and the same
// samples on every call.
TEST(Measure, DitheredToneCarriesItsNoise) {
    const rate_pair p{48000, 16000, 2};
    const size_t frames = 1 << 16;
    struct row {
        double noise_lsb, rms;
    };
    for (const row r : {row{0, std::sqrt(1 / 12.0)}, row{kDitherLsb, std::sqrt(0.25 + 1 / 12.0)}}) {
        const std::vector<int16_t> y = tone(p, 997, frames, kAmplitude, r.noise_lsb);
        double sum = 0;
        for (size_t n = 0; n < frames; ++n) {
            const double e = y[2 * n] - kAmplitude * std::sin(2 * M_PI * 997 * double(n) / p.in);
            sum += e * e;
            ASSERT_EQ(y[2 * n], -y[2 * n + 1]) << "channel 1 carries it inverted";
        }
        EXPECT_NEAR(r.rms, std::sqrt(sum / frames), 0.02 * r.rms) << r.noise_lsb;
        EXPECT_EQ(y, tone(p, 997, frames, kAmplitude, r.noise_lsb)) << "a fixed seed";
    }
}

TEST(Measure, ForgettingStateBetweenChunksShows) {
    const rate_pair p{44100, 48000, 2};
    const quality_figures q = measure_quality({"forgetful", make_forgetful, nullptr}, p);
    ASSERT_TRUE(q.ok);
    EXPECT_LT(q.sinad_997, 40);
    EXPECT_LT(q.rejection, 60);
    const quality_figures good = measure_quality({"ours", make_ours, &kFour}, p);
    EXPECT_GT(good.sinad_997, 90);
}

TEST(Measure, BoundCountsTheInputNoiseInTheOutputBand) {
    EXPECT_NEAR(rounding_only_db() - 3.01, sinad_bound_db({44100, 48000, 2}), 0.01);
    EXPECT_NEAR(rounding_only_db() - 10 * std::log10(1 + 1 / 3.0), sinad_bound_db({48000, 16000, 1}),
                0.01);
}

}  // namespace
}  // namespace korvane_bench
