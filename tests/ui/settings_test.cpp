// Tests of the settings record: the stored layout against records scripted from the format's table,
// loading short, foreign and damaged files, the first-run choices and a failed save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/platform/net_connection_manager_fake.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "ui/settings.h"

namespace {

std::string RecordBytes(const C_settings& s) {
    return std::string(reinterpret_cast<const char*>(&s), sizeof(s));
}

// A default record with zeroed padding and colour scheme, as the script writes it.
C_settings Defaults() {
    C_settings s;
    std::memset(&s, 0, sizeof(s));
    s.SetDefaults();
    return s;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string script = std::string(TUNELOFT_TEST_SOURCE_DIR) + "/ui/make_settings_files.py";
        ASSERT_EQ(
            std::system(("/usr/bin/python3 '" + script + "' '" + scripted_.Path().string() + "'").c_str()),
            0);
        manager_.Attach(new C_fake_connection_manager);
    }
    std::string Scripted(const char* name) { return test::TempDir::Read(scripted_.Path() / name); }
    void WriteConfig(const std::string& bytes) {
        std::filesystem::create_directories(dirs_.ProgramDir() / "Melodeck");
        std::ofstream(dirs_.ProgramDir() / "Melodeck/config.bin", std::ios::binary) << bytes;
    }
    std::string StoredConfig() { return test::TempDir::Read(dirs_.ProgramDir() / "Melodeck/config.bin"); }
    void AddDestination(const char16_t* name) {
        C_fake_connection_manager::S_destination d{};
        d.description = name;
        Fake().destinations.push_back(d);
    }
    C_fake_connection_manager& Fake() { return *static_cast<C_fake_connection_manager*>(manager_.Get()); }

    test::ScopedProgramDir dirs_;
    test::TempDir scripted_;
    C_smart_ptr<platform::C_connection_manager> manager_;
};

TEST_F(SettingsTest, DefaultsAreTheScriptedRecord) {
    C_settings s = Defaults();
    EXPECT_EQ(RecordBytes(s), Scripted("defaults.bin"));
    ASSERT_EQ(SaveSettingsFile(s), 0u);
    EXPECT_EQ(StoredConfig(), Scripted("defaults.bin"));
}

TEST_F(SettingsTest, AStoredRecordIsTakenFieldByField) {
    WriteConfig(Scripted("custom.bin"));
    C_settings s = Defaults();
    ASSERT_TRUE(LoadSettingsFile(s, manager_.Get()));
    EXPECT_EQ(s.options, 0x7FFFu);
    EXPECT_EQ(s.volume, 33);
    EXPECT_EQ(s.net_timeout, 200);
    EXPECT_EQ(s.total_bytes_sent, 123456u);
    EXPECT_EQ(s.total_bytes_received, 0xFFFFFFF0u);
    EXPECT_EQ(std::u16string(s.connection_name), u"WLAN \u00fc");
    EXPECT_EQ(s.last_update_check, 987654);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(s.eq_levels[i], i - 8) << "band " << i;
    EXPECT_EQ(s.eq_link_mode, 2);
    EXPECT_EQ(s.eq_preset, 255);
    EXPECT_EQ(s.sleep_minutes, 60);
    EXPECT_EQ(std::u16string(s.last_folder), u"\\Music\\Rock");
    EXPECT_STREQ(s.language, "German");
    EXPECT_EQ(s.colours[0].hue, 1);
    EXPECT_EQ(s.colours[4].spare, 20);
    EXPECT_EQ(s.visualiser_on, 0);
    EXPECT_EQ(s.mini_x, -5);
    EXPECT_EQ(s.mini_y, 700);
    // Saved again, it is the same file.
    ASSERT_EQ(SaveSettingsFile(s), 0u);
    EXPECT_EQ(StoredConfig(), Scripted("custom.bin"));
    EXPECT_EQ(s.GetNetTimeoutMs(), 200000);
    EXPECT_EQ(s.GetIdleLimitMs(), 202000);
}

TEST_F(SettingsTest, AShortFileKeepsTheDefaultsAndColoursOfItsMissingTail) {
    std::string custom = Scripted("custom.bin");
    WriteConfig(custom.substr(0, 1000));
    C_settings s = Defaults();
    for (int i = 0; i < C_settings::kNumColours; i++)
        s.colours[i] = {uint8_t(90 + i), 7, 8, 0};
    ASSERT_TRUE(LoadSettingsFile(s, manager_.Get()));
    EXPECT_EQ(s.volume, 33);
    EXPECT_STREQ(s.language, "German");
    EXPECT_EQ(s.colours[3].hue, 93); // the current scheme, not stray bytes
    EXPECT_EQ(s.visualiser_on, 1);
    EXPECT_EQ(s.mini_x, 0);
    EXPECT_EQ(s.mini_y, C_settings::kMiniWindowUnplaced);
    EXPECT_EQ(s.padding1[0], 0);
}

TEST_F(SettingsTest, FirstRunPicksEnglishAndTheInternetDestination) {
    struct Case {
        std::vector<std::u16string> destinations;
        std::u16string chosen;
    } cases[] = {
        {{}, u""},
        {{u"Work", u"Home"}, u"Work"},
        {{u"INTERNET", u"Work", u"the Internet", u"Other"}, u"the Internet"},
        {{u"Work", u"internet"}, u"internet"},
        {{u"Internet access"}, u"Internet access"},
    };
    for (const Case& c : cases) {
        Fake().destinations.clear();
        for (const auto& d : c.destinations)
            AddDestination(d.c_str());
        C_settings s = Defaults();
        ASSERT_TRUE(LoadSettingsFile(s, manager_.Get()));
        EXPECT_STREQ(s.language, "English");
        EXPECT_EQ(std::u16string(s.connection_name), c.chosen) << "first of " << c.destinations.size();
        EXPECT_EQ(s.volume, 75);
    }
}

TEST_F(SettingsTest, AnotherVersionIsIgnoredAndOverwrittenAtTheNextSave) {
    std::string custom = Scripted("custom.bin");
    custom[0] = 9;
    WriteConfig(custom);
    AddDestination(u"The Internet");
    C_settings s = Defaults();
    ASSERT_TRUE(LoadSettingsFile(s, manager_.Get()));
    EXPECT_EQ(s.volume, 75);
    EXPECT_STREQ(s.language, "English");
    EXPECT_EQ(std::u16string(s.connection_name), u"The Internet");
    ASSERT_EQ(SaveSettingsFile(s), 0u);
    EXPECT_EQ(StoredConfig()[0], 10);
}

TEST_F(SettingsTest, ADamagedFileHasItsTextsEndedAndItsLinkModeKeptInRange) {
    std::string bytes = Scripted("custom.bin");
    // Text fields without a terminating NUL, a link mode out of range, and odd values elsewhere.
    std::memset(&bytes[32], 'A', 260);
    std::memset(&bytes[314], 'B', 512);
    std::memset(&bytes[826], 'C', 256);
    const int32_t link = 77, volume = 500;
    std::memcpy(&bytes[308], &link, 4);
    std::memcpy(&bytes[8], &volume, 4);
    bytes[313] = char(200);
    WriteConfig(bytes + "extra bytes after the record");
    C_settings s = Defaults();
    ASSERT_TRUE(LoadSettingsFile(s, manager_.Get()));
    EXPECT_EQ(std::char_traits<char16_t>::length(s.connection_name), 129u);
    EXPECT_EQ(std::char_traits<char16_t>::length(s.last_folder), 255u);
    EXPECT_EQ(std::strlen(s.language), 255u);
    EXPECT_EQ(s.eq_link_mode, 2);
    // Everything else stays as stored.
    EXPECT_EQ(s.volume, 500);
    EXPECT_EQ(s.sleep_minutes, 200);

    std::memcpy(&bytes[308], "\xff\xff\xff\xff", 4);
    WriteConfig(bytes);
    ASSERT_TRUE(LoadSettingsFile(s, manager_.Get()));
    EXPECT_EQ(s.eq_link_mode, 0);
}

TEST(Settings, TimeOutsCannotOverflow) {
    C_settings s = Defaults();
    struct Case {
        int32_t seconds, timeout_ms, idle_ms;
    } cases[] = {
        {60, 60000, 180000},
        {0, 0, 180000},
        {200, 200000, 202000},
        {INT32_MAX, INT32_MAX, INT32_MAX},
        {2147483, 2147483000, INT32_MAX},
        {-5, 0, 180000},
        {INT32_MIN, 0, 180000},
    };
    for (const Case& c : cases) {
        s.net_timeout = c.seconds;
        EXPECT_EQ(s.GetNetTimeoutMs(), c.timeout_ms) << c.seconds;
        EXPECT_EQ(s.GetIdleLimitMs(), c.idle_ms) << c.seconds;
    }
}

TEST_F(SettingsTest, AFailedSaveKeepsTheOldFile) {
    WriteConfig(Scripted("custom.bin"));
    C_settings s = Defaults();
    uint32_t r = 0;
    test::WithFileSizeLimit(512, [&] { r = SaveSettingsFile(s); });
    EXPECT_NE(r, 0u);
    EXPECT_EQ(StoredConfig(), Scripted("custom.bin"));
}

} // namespace
