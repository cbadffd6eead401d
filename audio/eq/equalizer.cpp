// C_equalizer_imp: ten resonant band-pass sections added to the delayed, pre-attenuated input.
#include "audio/eq/equalizer.h"

#include <atomic>

#include "base/core/buffer.h"

namespace {

// Adds ten tuned resonators to the input, each weighted by its band's gain minus one, so level 0
// gives weight 0. SetBand may run on another thread: it stores the level and raises dirty_, and
// the next Process rebuilds the coefficients before filtering. A channel goes through two stages:
// the first attenuates and delays the input and fills the work buffer with differences, the second
// runs the bands in pairs over that buffer and adds them to the output. The filter state carries
// over between calls until Reset, so consecutive blocks join up.
struct S_band_table {
    int32_t c0, c1, c2;
};

// Band 0 is the lowest; c1 and c2 are the resonator's feedback weights (x 1/16384).
constexpr S_band_table BAND_TABLE[EQUALIZER_BANDS] = {
    {49, -16285, 32668},  {139, -16105, 32480},  {251, -15880, 32232}, {480, -15422, 31690},
    {785, -14813, 30881}, {2136, -12110, 25931}, {3711, -8960, 16634}, {5651, -5081, -2972},
    {6003, -4376, -8538}, {6209, -3964, -13245},
};

// floor(2^24 x 10^(k/8)) for level k = -8..8, in 8.24 fixed point.
constexpr int32_t LEVEL_GAIN[17] = {
    1677721,  2237277,  2983457,  3978504,  5305421,  7074893,  9434521,   12581137,  16777216,
    22372777, 29834577, 39785048, 53054215, 70748933, 94345218, 125811371, 167772160,
};
constexpr int32_t UNITY_GAIN_8_24 = 16777216;

// The volume curve in 16.16 (entry 13 is off the trend on purpose).
constexpr int32_t PRE_GAIN_CURVE[26] = {
    0,     1044,  2127,  3253,  4425,  5648,  6926,  8264,  9668,  11145, 12702, 14350, 16099,
    18866, 19957, 22102, 24421, 26946, 29718, 32789, 36231, 40148, 44691, 50100, 56784, 65536,
};

// The curve over 0..100, interpolated in quarters between its 26 entries.
int32_t Curve(int x) {
    // x has to lie in 0..100. For 100, q is 25 and r is 0, and the return below comes before entry
    // 26 would be read; 50 lies halfway between entries 12 and 13 and gives 17482.
    int q = x / 4, r = x - 4 * q;
    if (r == 0)
        return PRE_GAIN_CURVE[q];
    return (r * PRE_GAIN_CURVE[q + 1] + (4 - r) * PRE_GAIN_CURVE[q]) / 4;
}

int32_t SaturateToInt32(int64_t v) {
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

constexpr int MAX_CHANNELS = 2;
constexpr int INPUT_HISTORY = 3; // X1, X2, X3
constexpr int HISTORY_WORDS = INPUT_HISTORY + 4 * (EQUALIZER_BANDS / 2);

class C_equalizer_imp : public C_equalizer {
public:
    C_equalizer_imp(int channels, int rate, int format_bits)
        : channels_(channels < 1              ? 1
                    : channels > MAX_CHANNELS ? MAX_CHANNELS
                                              : channels),
          rate_(rate),
          format_bits_(format_bits < EQUALIZER_OUTPUT_BITS ? EQUALIZER_OUTPUT_BITS : format_bits) {
        for (auto& level : levels_)
            level.store(0, std::memory_order_relaxed);
        Reset();
    }

    void SetBand(int band, int level) override {
        if (band < 0 || band >= EQUALIZER_BANDS)
            return;
        if (level < EQUALIZER_MIN_LEVEL)
            level = EQUALIZER_MIN_LEVEL;
        if (level > EQUALIZER_MAX_LEVEL)
            level = EQUALIZER_MAX_LEVEL;
        levels_[band].store(level, std::memory_order_relaxed);
        bool any = false;
        for (auto& l : levels_)
            any |= l.load(std::memory_order_relaxed) != 0;
        active_.store(any, std::memory_order_relaxed);
        // Released after the level is stored, so when the acquire in Process sees the flag it also
        // sees the level.
        dirty_.store(true, std::memory_order_release);
    }

    void Reset() override {
        for (auto& channel : history_)
            for (auto& word : channel)
                word = 0;
    }

    void Process(int32_t* const* in, int32_t* const* out, uint32_t count, int channels) override {
        // Cleared before the levels are read, so a change that lands meanwhile is rebuilt next time.
        if (dirty_.exchange(false, std::memory_order_acquire))
            ComputeCoefficients();
        if (work_.Count() < int(count))
            work_.Resize(int(count));
        int n = channels < channels_ ? channels : channels_;
        // The channels can share work_ because one is finished before the next begins.
        for (int ch = 0; ch < n; ++ch)
            FilterChannel(in[ch], out[ch], count, history_[ch]);
    }

    bool IsActive() const override { return active_.load(std::memory_order_relaxed); }

private:
    void ComputeCoefficients() {
        int32_t levels[EQUALIZER_BANDS];
        for (int i = 0; i < EQUALIZER_BANDS; ++i) {
            levels[i] = levels_[i].load(std::memory_order_relaxed);
            // The weight is c0 x (gain - 1): at level +8 the gain is 10, so band 9 gets 6209 x 9 =
            // 55881. The index into LEVEL_GAIN relies on the clamp in SetBand.
            C_fixed g = C_fixed::FromRaw(BAND_TABLE[i].c0) *
                        C_fixed::FromRaw(LEVEL_GAIN[levels[i] + 8] - UNITY_GAIN_8_24);
            a0_[i] = g.Raw() >> 8;
        }
        pre_gain_ = EqualizerPreGain(levels);
    }

    void FilterChannel(const int32_t* x, int32_t* out, uint32_t count, int32_t* h) {
        int32_t* work = work_.Data();
        // Extra input bits are dropped through the gain: for 28-bit input it is shifted right by
        // 4. The constructor's floor of 24 keeps the shift from going negative.
        int32_t s = pre_gain_.Raw() >> (format_bits_ - EQUALIZER_OUTPUT_BITS);
        int32_t x1 = h[0], x2 = h[1], x3 = h[2];
        for (uint32_t j = 0; j < count; ++j) {
            // x[j] is read before out[j] is written, since both may be the same buffer.
            int32_t v = int32_t((int64_t(x[j]) * s) >> 16);
            work[j] = int32_t((int64_t(x1) - x3 + 128) >> 8);
            out[j] = x1;
            x3 = x2;
            x2 = x1;
            x1 = v;
        }
        h[0] = x1;
        h[1] = x2;
        h[2] = x3;

        for (int k = 0; k < EQUALIZER_BANDS / 2; ++k) {
            int a = 2 * k, b = a + 1;
            if (a0_[a] == 0 && a0_[b] == 0)
                continue;
            int32_t* state = h + INPUT_HISTORY + 4 * k;
            int64_t a0a = a0_[a], c1a = BAND_TABLE[a].c1, c2a = BAND_TABLE[a].c2;
            int64_t a0b = a0_[b], c1b = BAND_TABLE[b].c1, c2b = BAND_TABLE[b].c2;
            int32_t ya2 = state[0], yb2 = state[1], ya1 = state[2], yb1 = state[3];
            // 64-bit sums: at strong boosts and full-scale input the 32-bit ones wrap into clicks.
            for (uint32_t j = 0; j < count; ++j) {
                int64_t w = work[j];
                int32_t ya = SaturateToInt32((w * a0a + c1a * ya2 + c2a * ya1) >> 6);
                int32_t yb = SaturateToInt32((w * a0b + c1b * yb2 + c2b * yb1) >> 6);
                out[j] = SaturateToInt32(int64_t(out[j]) + ya + yb);
                ya2 = ya1;
                // Kept 8 bits lower, with rounding, to match the scale of work. Together with the
                // shift by 6 this makes up the 14 bits of the 1/16384 weights.
                ya1 = int32_t((int64_t(ya) + 128) >> 8);
                yb2 = yb1;
                yb1 = int32_t((int64_t(yb) + 128) >> 8);
            }
            state[0] = ya2;
            state[1] = yb2;
            state[2] = ya1;
            state[3] = yb1;
        }
    }

    int channels_;
    [[maybe_unused]] int rate_;
    int format_bits_;
    int32_t a0_[EQUALIZER_BANDS] = {};
    std::atomic<int32_t> levels_[EQUALIZER_BANDS];
    int32_t history_[MAX_CHANNELS][HISTORY_WORDS];
    C_buffer<int32_t> work_;
    std::atomic<bool> active_{false};
    // Starts true so that the first Process computes the coefficients.
    std::atomic<bool> dirty_{true};
    C_fixed pre_gain_{1};
};

} // namespace

C_fixed EqualizerPreGain(const int32_t levels[EQUALIZER_BANDS]) {
    // Low bands count more: the weight is 12 for band 0 and falls to 3 for band 9. The weights add
    // up to 75, so with every band at +8 the sum is 600 and c reaches 100.
    int weighted = 0;
    for (int i = 0; i < EQUALIZER_BANDS; ++i)
        if (levels[i] > 0)
            weighted += levels[i] * (12 - i);
    if (weighted == 0)
        return C_fixed(1);
    int c = weighted * 100 / 600;
    // The curve is applied twice, and e / 656 brings 0..65536 back to 0..99. Band 0 alone at +8
    // gives c 16 and e 40148, then g = Curve(61) = 22681 and a raw gain of 26109, about 0.40.
    int32_t e = Curve(100 - c);
    int32_t g = Curve(e / 656);
    // 5243 is 0.08 in 16.16, and 5243 + 60293 is 65536. As e / 656 stops at 99, even the smallest
    // boost brings the gain down to 63523, about 0.97.
    return C_fixed::FromRaw(5243 + int32_t((int64_t(g) * 60293) >> 16));
}

C_equalizer* CreateEqualizerFilter(int channels, int rate, int format_bits) {
    return new C_equalizer_imp(channels, rate, format_bits);
}
