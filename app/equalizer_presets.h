// The equalizer presets and the level rules shared by the main menu and the equalizer screen:
// the preset table with its recipes, neighbour linking, and sending levels to a player.
#pragma once

#include <cstdint>

#include "ui/settings.h"

class C_audio_player;

constexpr int kNumEqualizerPresets = 9;
// The stored preset after a band was moved by hand.
constexpr uint8_t kCustomEqualizerPreset = 255;

// One preset: every band starts at base, then the recipe's triples are applied in order. A triple
// is a band digit, a level (a digit, or '-' and a digit) and a spread digit; a spread s > 0 pulls
// both neighbours toward the band in steps of s.
struct C_equalizer_preset {
    const char* name;
    int8_t base;
    const char* recipe;
};

extern const C_equalizer_preset kEqualizerPresets[kNumEqualizerPresets];

// The preset that the menus check: the stored one when it is 0-8, otherwise custom. A damaged
// settings file may hold anything in the byte.
uint8_t ShownEqualizerPreset(uint8_t stored);

// Walks from band toward band 0 (up false) or toward count - 1 (up true): each neighbour further
// than the step from the band before it is set to that band's level plus or minus the step,
// toward its own old value; the first neighbour uses first_step, later ones further_step. The walk
// stops at the first neighbour within the step.
void LinkEqualizerNeighbours(int8_t* levels, int count, int band, int further_step, int first_step, bool up);

// levels = the preset's levels; false (levels unchanged) for an index outside the table.
bool LoadEqualizerPreset(int index, int8_t levels[C_settings::kNumEqBands]);

// With a band: in link mode 1 or 2 its neighbours are pulled along (first step 2 and further
// step 4, or 1 and 2) and all ten levels are sent; in any other mode only the band is sent. With
// band -1 all ten are sent. Sending goes to the player's SetEqualizerBand, when there is a player.
void ApplyEqualizerLevels(int8_t levels[C_settings::kNumEqBands], int band, int32_t link_mode,
                          C_audio_player* player);

// Stores level (clamped to -8..+8) for the band and applies it with the settings' link mode; the
// preset becomes custom. False, changing nothing, when the band already has that level.
bool SetEqualizerLevel(C_settings& settings, int band, int level, C_audio_player* player);

// The preview of a preset menu: the preset's levels (index 0-8) are sent without being stored;
// any other index sends the stored levels again.
void PreviewEqualizerPreset(const C_settings& settings, int index, C_audio_player* player);

// Choosing a preset: stored as the preset, its levels loaded into the settings and sent.
void ChooseEqualizerPreset(C_settings& settings, int index, C_audio_player* player);
