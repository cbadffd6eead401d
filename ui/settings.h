// C_settings: the player's persistent preferences, one fixed record stored byte for byte as
// "Melodeck\config.bin"; its loading over the defaults and its atomic saving.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {
class C_connection_manager;
}

// One entry of the colour scheme: hue, lightness (0 pure hue, higher nearer white), saturation.
struct C_colour_entry {
    uint8_t hue;
    uint8_t lightness;
    uint8_t saturation;
    uint8_t spare;
};

struct C_settings {
    static constexpr uint32_t kVersion = 10;
    static constexpr uint32_t kSize = 1116;
    static constexpr int kNumColours = 5;
    static constexpr int kNumEqBands = 10;

    // Option bits; bits not listed are kept as stored.
    enum : uint32_t {
        OPT_NO_UPDATE_REMINDER = 0x1,
        OPT_REPEAT = 0x2,
        OPT_SHUFFLE = 0x4,
        OPT_SHOW_REMAINING_TIME = 0x8,
        OPT_TRAFFIC_SESSION = 0x40,
        OPT_TRAFFIC_TOTAL = 0x80,
        OPT_SHOW_HIDDEN_FILES = 0x100,
        OPT_KEEP_CONNECTION = 0x400,
        OPT_MINI_PLAYER_IN_BACKGROUND = 0x800,
        OPT_LYRICS_ALBUM_ART = 0x1000,
        OPT_LYRICS_DARK = 0x2000,
        OPT_START_WITHOUT_PLAYING = 0x4000,
    };
    static constexpr uint32_t kDefaultOptions = 0x184A;
    static constexpr int16_t kMiniWindowUnplaced = -100;

    uint32_t version;
    uint32_t options;
    int32_t volume;          // 0-100
    int32_t text_font_index; // replaced at every start-up
    int32_t net_timeout;     // seconds
    uint32_t reserved0;
    uint32_t total_bytes_sent;
    uint32_t total_bytes_received;
    char16_t connection_name[130]; // connection-manager destination, NUL-terminated
    int32_t last_update_check;     // seconds since 1 January 1980; -1 never
    int8_t eq_levels[kNumEqBands]; // -8..+8
    uint8_t padding0[2];
    int32_t eq_link_mode;  // 0 none, 1 or 2 neighbour linking
    uint8_t eq_preset;     // 0-8; 255 after a band was moved by hand
    uint8_t sleep_minutes; // 0-60
    char16_t last_folder[256];
    char language[256]; // "lang\" + language + ".txt" in the data package
    C_colour_entry colours[kNumColours];
    uint8_t padding1[2];
    int32_t visualiser_on;
    int16_t mini_x;
    int16_t mini_y; // kMiniWindowUnplaced: the default position
    uint32_t reserved1;

    // The defaults; the colour scheme, the padding and the characters after each text's
    // terminating NUL are left as they are.
    void SetDefaults();
    // Makes a record read from a file safe to use: every text field ends in a NUL and the
    // equalizer link mode is kept in 0-2. Every other byte stays as stored.
    void Sanitize();

    // The connection's time-out (net_timeout seconds x 1000), computed in 64 bits and kept in
    // 0..INT32_MAX, so no stored value can overflow it.
    int32_t GetNetTimeoutMs() const;
    // How long an unused connection is kept: (net_timeout + 2) x 1000 ms, at least 180000,
    // capped like the time-out.
    int32_t GetIdleLimitMs() const;
};

static_assert(sizeof(C_settings) == C_settings::kSize, "the record is a file format");
static_assert(offsetof(C_settings, version) == 0);
static_assert(offsetof(C_settings, options) == 4);
static_assert(offsetof(C_settings, volume) == 8);
static_assert(offsetof(C_settings, text_font_index) == 12);
static_assert(offsetof(C_settings, net_timeout) == 16);
static_assert(offsetof(C_settings, reserved0) == 20);
static_assert(offsetof(C_settings, total_bytes_sent) == 24);
static_assert(offsetof(C_settings, total_bytes_received) == 28);
static_assert(offsetof(C_settings, connection_name) == 32);
static_assert(offsetof(C_settings, last_update_check) == 292);
static_assert(offsetof(C_settings, eq_levels) == 296);
static_assert(offsetof(C_settings, padding0) == 306);
static_assert(offsetof(C_settings, eq_link_mode) == 308);
static_assert(offsetof(C_settings, eq_preset) == 312);
static_assert(offsetof(C_settings, sleep_minutes) == 313);
static_assert(offsetof(C_settings, last_folder) == 314);
static_assert(offsetof(C_settings, language) == 826);
static_assert(offsetof(C_settings, colours) == 1082);
static_assert(offsetof(C_settings, padding1) == 1102);
static_assert(offsetof(C_settings, visualiser_on) == 1104);
static_assert(offsetof(C_settings, mini_x) == 1108);
static_assert(offsetof(C_settings, mini_y) == 1110);
static_assert(offsetof(C_settings, reserved1) == 1112);

// The stored file, relative to the program folder.
extern const char16_t kSettingsFileName[];

// Reads "Melodeck\config.bin" over the defaults into settings. The file is read into a copy of
// settings (so the colour scheme of a short file stays the current one); with the matching version
// the copy is taken. Without a file, or with another version, settings keep their defaults and get
// the language "English" and a connection chosen among the manager's destinations. Returns true.
bool LoadSettingsFile(C_settings& settings, platform::C_connection_manager* manager);
// Writes the record atomically (parent folders made first); a failed write keeps the old file.
// 0 ok, else the C_file write error.
uint32_t SaveSettingsFile(const C_settings& settings);
