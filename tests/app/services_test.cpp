// The service settings file: names, comments, blanks, and the checks that leave a value unset.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/services.h"
#include "support/temp_dir.h"

namespace {

// Writes one services.txt per row into a fresh program folder, loads it and compares all four
// settings. A value that fails its check reads back as an empty string and does not affect the
// other lines.
TEST(ServicesTest, SettingsFile) {
    const std::string key(64, 'a');
    struct S_row {
        const char* name;
        std::string file;
        const char *access, *update, *karaoke;
        std::string key;
    };
    // The key must have exactly 64 hex digits in either case. key.substr(1) has 63, so adding "g"
    // restores the length and leaves the bad digit as the only reason for refusal.
    const S_row rows[] = {
        {"all set",
         "; our servers\r\naccess=127.0.0.1:8080\r\nupdate = up.example "
         "\r\nkaraoke=k.example:81/lrc/\r\nupdate-key=" +
             key + "\r\n",
         "127.0.0.1:8080", "up.example", "k.example:81/lrc/", key},
        {"no file", "", "", "", "", ""},
        {"comments and unknown names", ";access=127.0.0.1\nserver=x\naccess\n", "", "", "", ""},
        {"bad hosts and ports", "access=bad host\nupdate=h:0\nkaraoke=h:70000/x/\n", "", "", "", ""},
        {"empty values", "access=\nupdate-key=\n", "", "", "", ""},
        {"a key of 63 digits", "update-key=" + key.substr(1) + "\n", "", "", "", ""},
        {"a key of 65 digits", "update-key=" + key + "0\n", "", "", "", ""},
        {"a key with a non-hex digit", "update-key=" + key.substr(1) + "g\n", "", "", "", ""},
        {"mixed-case key", "update-key=" + std::string(32, 'F') + std::string(32, '9'), "", "", "",
         std::string(32, 'F') + std::string(32, '9')},
        {"the last line wins", "access=a.example\naccess=b.example\n", "b.example", "", "", ""},
    };
    for (const S_row& r : rows) {
        test::ScopedProgramDir dirs;
        // An empty text stands for a missing file: neither the folder nor the file is created.
        if (!r.file.empty()) {
            std::filesystem::create_directories(dirs.ProgramDir() / "Melodeck");
            // Binary mode keeps the "\r\n" line ends that the first row relies on.
            FILE* f = std::fopen((dirs.ProgramDir() / "Melodeck" / "services.txt").c_str(), "wb");
            std::fwrite(r.file.data(), 1, r.file.size(), f);
            std::fclose(f);
        }
        C_service_settings s;
        // Loading must reset what was there before. Without that, the row with no file would still
        // show this value.
        s.access = "stale";
        LoadServiceSettings(s);
        EXPECT_STREQ(s.access.Text(), r.access) << r.name;
        EXPECT_STREQ(s.update.Text(), r.update) << r.name;
        EXPECT_STREQ(s.karaoke.Text(), r.karaoke) << r.name;
        EXPECT_EQ(std::string(s.update_key.Text()), r.key) << r.name;
    }
}

} // namespace
