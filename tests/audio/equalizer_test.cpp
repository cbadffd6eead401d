// The equalizer: pre-gain rule, band levels, delay, linearity at full scale and the band responses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/eq/equalizer.h"

namespace {

struct C_eq_holder {
    explicit C_eq_holder(int channels = 1, int bits = 24) {
        eq.Attach(CreateEqualizerFilter(channels, 44100, bits));
    }
    C_smart_ptr<C_equalizer> eq;
};

// Runs one mono buffer through the filter in place.
void Filter(C_equalizer* eq, std::vector<int32_t>& x) {
    int32_t* ch[1] = {x.data()};
    eq->Process(ch, ch, uint32_t(x.size()), 1);
}

// Amplitude of the component at frequency f (cycles per sample) over x[from..].
double Amplitude(const std::vector<int32_t>& x, size_t from, double f) {
    double i = 0, q = 0;
    for (size_t n = from; n < x.size(); ++n) {
        i += x[n] * std::sin(2 * M_PI * f * double(n));
        q += x[n] * std::cos(2 * M_PI * f * double(n));
    }
    return 2 * std::sqrt(i * i + q * q) / double(x.size() - from);
}

// The band sections quantise their state to the 16-bit scale, so the response is measured near
// full scale, where that rounding is small against the signal.
double GainAt(int band, int level, double hz) {
    C_eq_holder h;
    h.eq->SetBand(band, level);
    const double amplitude = 1 << 23;
    std::vector<int32_t> x(40000);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = int32_t(std::lround(amplitude * std::sin(2 * M_PI * hz / 44100 * double(n))));
    Filter(h.eq, x);
    return Amplitude(x, 8000, hz / 44100) / amplitude;
}

TEST(EqualizerPreGain, FollowsWeightedPositiveLevels) {
    struct Case {
        std::vector<int32_t> levels;
        int32_t pre_gain;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 65536},
        {{8, 8, 8, 8, 8, 8, 8, 8, 8, 8}, 5243},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 8}, 44268},
        {{-8, -8, -8, -8, -8, -8, -8, -8, -8, -8}, 65536},
        {{-8, 0, -3, 0, 0, 0, -1, 0, 0, -8}, 65536},
        // weighted 5: c is 0, so the curve is read at 100 and 99, not the neutral 1.0.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 63523},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.levels));
        EXPECT_EQ(EqualizerPreGain(c.levels.data()).Raw(), c.pre_gain);
    }
}

TEST(Equalizer, SetBandIgnoresUnknownBandsAndClampsLevels) {
    C_eq_holder h;
    EXPECT_FALSE(h.eq->IsActive());
    h.eq->SetBand(12, 3);
    h.eq->SetBand(-1, 3);
    EXPECT_FALSE(h.eq->IsActive());
    h.eq->SetBand(3, 20);
    EXPECT_TRUE(h.eq->IsActive());
    h.eq->SetBand(3, 0);
    EXPECT_FALSE(h.eq->IsActive());

    // (3, 20) filters exactly as (3, 8); (5, -30) as (5, -8).
    std::vector<int32_t> signal(3000);
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = int32_t((n * 7919u) % 200003u) - 100000;
    C_eq_holder clamped, exact;
    clamped.eq->SetBand(3, 20);
    clamped.eq->SetBand(5, -30);
    exact.eq->SetBand(3, 8);
    exact.eq->SetBand(5, -8);
    std::vector<int32_t> a = signal, b = signal;
    Filter(clamped.eq, a);
    Filter(exact.eq, b);
    EXPECT_EQ(a, b);
}

TEST(Equalizer, DelaysByOneSampleAndScalesDcByThePreGain) {
    // The band sections see x[n-1] - x[n-3], so a constant input leaves them at rest once settled.
    // (The low bands can hold a rounded state at DC, so the upper three carry the boost here.)
    for (int bits : {24, 29}) {
        SCOPED_TRACE(bits);
        C_eq_holder h(1, bits);
        int32_t levels[EQUALIZER_BANDS] = {0, 0, 0, 0, 0, 0, 0, 8, 8, 8};
        for (int band = 0; band < EQUALIZER_BANDS; ++band)
            h.eq->SetBand(band, levels[band]);
        const int32_t dc = int32_t(1) << (bits - 4);
        std::vector<int32_t> x(5000, dc);
        Filter(h.eq, x);
        EXPECT_EQ(x[0], 0);
        double expected = double(dc >> (bits - 24)) * EqualizerPreGain(levels).Raw() / 65536;
        EXPECT_NEAR(x.back(), expected, expected * 0.01);
    }
}

TEST(Equalizer, InPlaceMatchesSeparateBuffersPerChannel) {
    C_eq_holder a(2), b(2);
    for (auto* h : {&a, &b}) {
        h->eq->SetBand(0, 5);
        h->eq->SetBand(9, -4);
    }
    std::vector<int32_t> l(500), r(500);
    for (size_t n = 0; n < l.size(); ++n) {
        l[n] = int32_t(n * 1000) - 250000;
        r[n] = -int32_t(n * 333);
    }
    std::vector<int32_t> l2 = l, r2 = r, lo(500), ro(500);
    int32_t* in_place[2] = {l.data(), r.data()};
    a.eq->Process(in_place, in_place, 500, 2);
    int32_t* src[2] = {l2.data(), r2.data()};
    int32_t* dst[2] = {lo.data(), ro.data()};
    b.eq->Process(src, dst, 500, 2);
    EXPECT_EQ(l, lo);
    EXPECT_EQ(r, ro);
}

TEST(Equalizer, FiltersOnlyTheChannelsBothSidesHave) {
    // A stereo filter handed a mono batch must not touch a second buffer; a mono filter handed
    // stereo leaves the right channel alone.
    C_eq_holder stereo(2), mono(1);
    stereo.eq->SetBand(4, 6);
    mono.eq->SetBand(4, 6);
    std::vector<int32_t> left(64, 1 << 20), right(64, 1 << 20);
    int32_t* one[1] = {left.data()};
    stereo.eq->Process(one, one, 64, 1);
    EXPECT_EQ(left[0], 0);
    int32_t* two[2] = {left.data(), right.data()};
    mono.eq->Process(two, two, 64, 2);
    EXPECT_EQ(right, std::vector<int32_t>(64, 1 << 20));
}

TEST(Equalizer, StaysLinearAtFullScaleBoost) {
    // Full-scale 16 kHz with band 9 at +8: 32-bit band sums would wrap into clicks here.
    C_eq_holder big, small;
    big.eq->SetBand(9, 8);
    small.eq->SetBand(9, 8);
    std::vector<int32_t> x(4000), y(4000);
    for (size_t n = 0; n < x.size(); ++n) {
        double s = std::sin(2 * M_PI * 16000.0 / 44100 * double(n));
        x[n] = int32_t(std::lround(s * ((1 << 24) - 1)));
        y[n] = x[n] >> 6;
    }
    Filter(big.eq, x);
    Filter(small.eq, y);
    double worst = 0, peak = 0;
    for (size_t n = 100; n < x.size(); ++n) {
        worst = std::max(worst, std::fabs(double(x[n]) - 64.0 * y[n]));
        peak = std::max(peak, std::fabs(double(x[n])));
    }
    EXPECT_GT(peak, double(1 << 24)); // the boost really exceeds full scale
    EXPECT_LT(worst, peak * 0.002);
}

TEST(Equalizer, BandResponsePeaksAtPreGainTimesLevelGain) {
    // A sine sweep around each band's centre at +8 and -8: the extreme of the measured gain must
    // match pre-gain x 10^(level/8) within 1 dB for boosts and 3 dB for cuts (whose residual is
    // mostly the sections' rounding), at the band's centre frequency within 5 %.
    const double centre_hz[EQUALIZER_BANDS] = {55, 165, 313, 600, 1000, 3000, 6000, 12000, 14000, 16000};
    for (int band = 0; band < EQUALIZER_BANDS; ++band) {
        for (int level : {8, -8}) {
            SCOPED_TRACE(::testing::Message() << "band " << band << " level " << level);
            int32_t levels[EQUALIZER_BANDS] = {};
            levels[band] = level;
            double expected = EqualizerPreGain(levels).Raw() / 65536.0 * std::pow(10.0, level / 8.0);
            double best = level > 0 ? 0 : 1e9, best_hz = 0;
            for (double hz = centre_hz[band] * 0.85; hz < centre_hz[band] * 1.15; hz *= 1.015) {
                double g = GainAt(band, level, hz);
                if (level > 0 ? g > best : g < best) {
                    best = g;
                    best_hz = hz;
                }
            }
            EXPECT_NEAR(20 * std::log10(best / expected), 0.0, level > 0 ? 1.0 : 3.0)
                << "at " << best_hz << " Hz";
            EXPECT_NEAR(best_hz / centre_hz[band], 1.0, 0.05);
        }
    }
}

} // namespace
