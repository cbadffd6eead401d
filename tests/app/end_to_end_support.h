// What the end-to-end tests of the player share: settings files with extra options, the fields of
// a dump line, playlists of files and silence checks of the disk samples.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "support/app_runner.h"
#include "ui/settings.h"
#include "ui/theme_colour.h"

namespace e2e {

namespace fs = std::filesystem;

// The settings file with the defaults, the first colour scheme (as a first start has it) and the
// option bits set and cleared.
inline std::string ConfigWithOptions(uint32_t options, uint32_t cleared = 0) {
    C_settings s{};
    s.SetDefaults();
    for (int i = 0; i < C_settings::kNumColours; i++) {
        const uint8_t* p = kColourPresets[0].entries[i];
        s.colours[i] = {p[0], p[1], p[2], 0};
    }
    s.options = (s.options | options) & ~cleared;
    return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

// A field of a dump line ("" when missing).
inline std::string Field(const std::string& dump, const std::string& name) {
    return app_test::DumpField(dump, name);
}

inline long Position(const std::string& dump) {
    const std::string p = Field(dump, "position");
    return p.empty() ? -1 : std::stol(p);
}

// A temp.playlist of the files (their Linux paths, as the list keeps them), with the current position
// and time when given.
inline std::string ListOf(const std::vector<fs::path>& files, int current = -1, int time = -1) {
    std::string text = "#EXTM3U\n";
    for (const auto& f : files)
        text += f.string() + "\n";
    if (current >= 0)
        text += "#CURRINDEX: " + std::to_string(current) + "\n";
    if (time >= 0)
        text += "#CURRTIME: " + std::to_string(time) + "\n";
    return text;
}

inline int CountEntries(const std::string& list) {
    int n = 0;
    for (const auto& line : test::SplitLines(list))
        n += !line.empty() && line[0] != '#';
    return n;
}

inline bool AllSilent(const std::vector<int16_t>& samples, size_t from = 0) {
    for (size_t i = from; i < samples.size(); i++)
        if (samples[i])
            return false;
    return true;
}

} // namespace e2e
