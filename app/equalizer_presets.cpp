// The equalizer presets, neighbour linking and the sending of levels to a player.
#include "app/equalizer_presets.h"

#include <algorithm>

#include "audio/player/audio_player.h"

// A recipe is worked out left to right, so a later triple overrides what an earlier one pulled.
// Super Bass starts all bands at -2; 072 sets band 0 to 7 with spread 2, giving 7 5 3 1 -1 and
// then -2, and 901 sets band 9 to 0 and pulls band 8 to -1.
const C_equalizer_preset kEqualizerPresets[kNumEqualizerPresets] = {
    {"Flat", 0, ""},
    {"Bass+Trebble", -3, "042942"},
    {"Super Bass", -2, "072901"},
    {"Rock", 0, "2-32652752"},
    {"Classical", 0, "6-307-308-309-30"},
    {"Dance", 0, "0316-31"},
    {"Pop", -2, "321"},
    {"Club", 0, "421521"},
    {"Raggae", 0, "3-21621"},
};

namespace {

constexpr int kBands = C_settings::kNumEqBands;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Clamping happens on the int, before the narrowing: 300 becomes 8, where a plain cast to int8_t
// would wrap it to 44.
int8_t ClampLevel(int level) {
    return int8_t(std::clamp(level, int(EQUALIZER_MIN_LEVEL), int(EQUALIZER_MAX_LEVEL)));
}

void SendLevels(const int8_t levels[kBands], int first, int last, C_audio_player* player) {
    if (!player)
        return;
    for (int band = first; band <= last; ++band)
        player->SetEqualizerBand(band, levels[band]);
}

} // namespace

uint8_t ShownEqualizerPreset(uint8_t stored) {
    return stored < kNumEqualizerPresets ? stored : kCustomEqualizerPreset;
}

void LinkEqualizerNeighbours(int8_t* levels, int count, int band, int further_step, int first_step, bool up) {
    if (band < 0 || band >= count)
        return;
    const int direction = up ? 1 : -1;
    int step = first_step;
    for (int i = band + direction; i >= 0 && i < count; i += direction, step = further_step) {
        // The neighbour is measured against the level already adjusted in this walk, so the pull
        // spreads. With all bands at 0, band 4 at 8, first step 2 and further step 4, band 3
        // becomes 6, band 2 becomes 2 and band 1 stays at 0, where the walk ends.
        const int before = levels[i - direction];
        const int own = levels[i];
        if (own - before > step)
            levels[i] = int8_t(before + step);
        else if (before - own > step)
            levels[i] = int8_t(before - step);
        else
            break;
    }
}

bool LoadEqualizerPreset(int index, int8_t levels[kBands]) {
    if (index < 0 || index >= kNumEqualizerPresets)
        return false;
    const C_equalizer_preset& preset = kEqualizerPresets[index];
    std::fill(levels, levels + kBands, preset.base);
    for (const char* p = preset.recipe; IsDigit(p[0]);) {
        const int band = p[0] - '0';
        const bool negative = p[1] == '-';
        const char* level = p + 1 + (negative ? 1 : 0);
        // The terminator is not a digit, so a cut-off triple ends the loop here, and the
        // short-circuit keeps level[1] from being read past the end of the string.
        if (!IsDigit(level[0]) || !IsDigit(level[1]))
            break;
        const int spread = level[1] - '0';
        levels[band] = int8_t(negative ? -(level[0] - '0') : level[0] - '0');
        // Spread 0 has to skip the linking: a step of 0 would drag unequal neighbours to this
        // band's own level.
        if (spread > 0) {
            LinkEqualizerNeighbours(levels, kBands, band, spread, spread, false);
            LinkEqualizerNeighbours(levels, kBands, band, spread, spread, true);
        }
        p = level + 2;
    }
    return true;
}

void ApplyEqualizerLevels(int8_t levels[kBands], int band, int32_t link_mode, C_audio_player* player) {
    if (band < 0 || band >= kBands) {
        SendLevels(levels, 0, kBands - 1, player);
        return;
    }
    if (link_mode != 1 && link_mode != 2) {
        SendLevels(levels, band, band, player);
        return;
    }
    const int first = link_mode == 1 ? 2 : 1;
    const int further = link_mode == 1 ? 4 : 2;
    LinkEqualizerNeighbours(levels, kBands, band, further, first, false);
    LinkEqualizerNeighbours(levels, kBands, band, further, first, true);
    SendLevels(levels, 0, kBands - 1, player);
}

bool SetEqualizerLevel(C_settings& settings, int band, int level, C_audio_player* player) {
    if (band < 0 || band >= kBands)
        return false;
    const int8_t value = ClampLevel(level);
    if (settings.eq_levels[band] == value)
        return false;
    // The level is stored before the apply step because linking pulls the neighbours toward
    // levels[band].
    settings.eq_levels[band] = value;
    ApplyEqualizerLevels(settings.eq_levels, band, settings.eq_link_mode, player);
    settings.eq_preset = kCustomEqualizerPreset;
    return true;
}

void PreviewEqualizerPreset(const C_settings& settings, int index, C_audio_player* player) {
    int8_t levels[kBands];
    if (!LoadEqualizerPreset(index, levels))
        std::copy(settings.eq_levels, settings.eq_levels + kBands, levels);
    ApplyEqualizerLevels(levels, -1, settings.eq_link_mode, player);
}

void ChooseEqualizerPreset(C_settings& settings, int index, C_audio_player* player) {
    // The index is checked before the array is filled, so a bad index leaves settings and player
    // as they were.
    if (!LoadEqualizerPreset(index, settings.eq_levels))
        return;
    settings.eq_preset = uint8_t(index);
    ApplyEqualizerLevels(settings.eq_levels, -1, settings.eq_link_mode, player);
}
