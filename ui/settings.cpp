// The settings record: defaults, the checks after a load, the file's loading and saving.
#include "ui/settings.h"

#include <algorithm>
#include <cstring>

#include "base/core/str.h"
#include "base/core/vector.h"
#include "base/file/file.h"
#include "net/connection/net_connection.h"
#include "net/text/char_case.h"

const char16_t kSettingsFileName[] = u"Melodeck\\config.bin";

void C_settings::SetDefaults() {
    version = kVersion;
    // 0x184A is repeat (0x2), remaining time (0x8), session traffic (0x40), mini player in
    // background (0x800) and lyrics album art (0x1000).
    options = kDefaultOptions;
    volume = 75;
    text_font_index = 1;
    net_timeout = 60;
    reserved0 = 0;
    total_bytes_sent = 0;
    total_bytes_received = 0;
    connection_name[0] = 0;
    last_update_check = -1;
    std::fill(std::begin(eq_levels), std::end(eq_levels), int8_t(0));
    eq_link_mode = 1;
    eq_preset = 0;
    sleep_minutes = 15;
    static const char16_t kLastFolder[] = u":\\Music";
    // sizeof counts the NUL too: 8 characters, 16 bytes.
    std::memcpy(last_folder, kLastFolder, sizeof(kLastFolder));
    language[0] = 0;
    visualiser_on = 1;
    mini_x = 0;
    mini_y = kMiniWindowUnplaced;
    reserved1 = 0;
}

// LoadSettingsFile runs this on its copy before the copy replaces the live settings. A text that
// fills its field loses its last character: connection_name keeps at most 129.
void C_settings::Sanitize() {
    connection_name[std::size(connection_name) - 1] = 0;
    last_folder[std::size(last_folder) - 1] = 0;
    language[std::size(language) - 1] = 0;
    eq_link_mode = std::clamp(eq_link_mode, int32_t(0), int32_t(2));
}

namespace {

// Callers must do the arithmetic in 64 bits, or it would overflow before the cap is applied.
// Negative values become 0.
int32_t CapMs(int64_t ms) {
    return int32_t(std::clamp(ms, int64_t(0), int64_t(INT32_MAX)));
}

// First run: the last destination called "Internet" or "The Internet" (in any case), else the
// first one; none leaves the name empty.
void ChooseConnection(C_settings& settings, platform::C_connection_manager* manager) {
    C_vector<C_net_destination> destinations;
    if (manager)
        EnumNetDestinations(manager, destinations);
    else
        EnumNetDestinations(destinations);
    if (destinations.IsEmpty())
        return;
    int chosen = 0;
    // Scanning from the end and stopping at a hit makes the last match win; without a hit, chosen
    // stays 0.
    for (int i = destinations.Count() - 1; i >= 0; --i) {
        const char16_t* name = destinations[i].description.Text();
        if (CompareNoCaseW(name, u"internet") == 0 || CompareNoCaseW(name, u"the internet") == 0) {
            chosen = i;
            break;
        }
    }
    const Cstr_w& name = destinations[chosen].description;
    // Cuts a long name to 129 characters, leaving room for the NUL.
    unsigned n = std::min(name.Length(), unsigned(std::size(settings.connection_name) - 1));
    std::memcpy(settings.connection_name, name.Text(), n * sizeof(char16_t));
    settings.connection_name[n] = 0;
}

} // namespace

int32_t C_settings::GetNetTimeoutMs() const {
    return CapMs(int64_t(net_timeout) * 1000);
}

int32_t C_settings::GetIdleLimitMs() const {
    // The floor holds up to a time-out of 178 seconds: 60 gives 62000, raised to 180000, while 300
    // gives 302000.
    return CapMs(std::max((int64_t(net_timeout) + 2) * 1000, int64_t(180000)));
}

// settings must already hold the defaults: its version is compared with the file's, and the
// fallback fills in only the language and the connection.
bool LoadSettingsFile(C_settings& settings, platform::C_connection_manager* manager) {
    C_file file;
    if (file.Open(kSettingsFileName, C_file::FILE_READ)) {
        // A copy of the current record, so that the tail a short file lacks (the colour scheme
        // included) is defined.
        C_settings loaded = settings;
        std::fill(std::begin(loaded.padding0), std::end(loaded.padding0), uint8_t(0));
        std::fill(std::begin(loaded.padding1), std::end(loaded.padding1), uint8_t(0));
        // Fields beyond the end of a short file thus get defaults, not the live values; the
        // colours, which this call leaves alone, stay current.
        loaded.SetDefaults();
        // A longer file is read only up to the record's size, so it cannot overrun loaded.
        uint32_t n = std::min(file.GetSize(), C_settings::kSize);
        bool read = file.Read(&loaded, n);
        if (read && loaded.version == settings.version) {
            loaded.Sanitize();
            // The live record is replaced only here, so a failed read or another version leaves no
            // half-loaded settings.
            settings = loaded;
            return true;
        }
    }
    std::strcpy(settings.language, "English");
    ChooseConnection(settings, manager);
    return true;
}

uint32_t SaveSettingsFile(const C_settings& settings) {
    MakeParentDirs(kSettingsFileName);
    return WriteFileAtomic(kSettingsFileName, &settings, sizeof(settings));
}
