// The options screen in process: the rows' keys and taps, the language list from the package and a
// language change that is saved and shown at once, a stale connection name replaced at open, the
// scroll bar of a short screen, and shuffle applied when the screen closes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/headless_player.h"
#include "app/options_screen.h"
#include "base/platform/net_connection_manager_fake.h"
#include "support/golden.h"
#include "support/temp_dir.h"
#include "text_ids.h"

namespace {

namespace fs = std::filesystem;

// The built package with lang/german.txt (text 4 "Optionen") and lang/readme added.
fs::path GermanPackage(const test::TempDir& dir) {
    // The entries are added to a copy in the test's own temporary directory, so the built package
    // that other tests read stays as it was.
    const fs::path package = dir.Path() / "Data.dta";
    fs::copy_file(TUNELOFT_DATA_PACKAGE, package);
    // The script writes 230 lines that are empty except 4 and 55, encoded as UTF-16 little endian
    // without a byte order mark. Mode 'a' appends to the archive and keeps the entries it already
    // has. lang/readme is there to show that not every file under lang/ becomes a language.
    const std::string script = "import sys, zipfile\n"
                               "lines = [''] * 230\n"
                               "lines[4] = 'Optionen'\n"
                               "lines[55] = 'Sprache'\n"
                               "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                               "    z.writestr('lang/german.txt', '\\n'.join(lines).encode('utf-16-le'))\n"
                               "    z.writestr('lang/readme', 'not a language')\n";
    const fs::path py = dir.Write("add_german.py", script);
    EXPECT_EQ(std::system(("python3 '" + py.string() + "' '" + package.string() + "'").c_str()), 0);
    return package;
}

// Fixture with a headless player that runs on the extended package. The player is started by the
// first Open, or earlier by a test that needs its settings, playlist or connection manager in
// place before the screen opens.
class OptionsScreen : public ::testing::Test {
protected:
    OptionsScreen() : t_(0, GermanPackage(dir_)) {}

    C_options_screen& Open(int32_t w = 240, int32_t h = 320,
                           platform::C_connection_manager* manager = nullptr) {
        // With the player already running, the size and the manager passed here are ignored; only
        // the screen is opened again.
        if (!t_.app_)
            t_.Start(w, h, manager);
        C_options_screen::Open(*t_.app_);
        EXPECT_EQ(t_.ScreenId(), SCREEN_OPTIONS);
        return *static_cast<C_options_screen*>(t_.app_->current_screen.Get());
    }
    // A tap on a visible row: x in its left, middle or right third.
    void Tap(const C_options_screen& s, int32_t row, int32_t third) {
        const C_rect& r = s.list_rect;
        // Aims at the middle of the third: in a list 240 wide the offsets are 40, 120 and 200.
        const int32_t x = r.x + r.w * third / 3 + r.w / 6;
        // The row is counted from the first one shown, so a row scrolled out of view would give a
        // point outside the list.
        const int32_t y = r.y + (row - s.list.first) * s.row_height + s.row_height / 2;
        t_.Pen(C_display::POINTER_DOWN, x, y);
        t_.Pen(C_display::POINTER_UP, x, y);
    }

    // dir_ has to be declared before t_: members are initialised in this order, and t_'s
    // initialiser already writes the package into dir_. Destruction runs the other way, so the
    // player goes before its files.
    test::TempDir dir_;
    test::C_headless_player t_;
};

TEST_F(OptionsScreen, RowActionsByKeyAndTap) {
    C_options_screen& s = Open();
    C_settings& st = t_.app_->settings;
    st.options = 0;
    StrCopy(st.language, "English");
    enum { KEY, TAP };
    // Each step starts from the state the one before left, so their order matters. The last three
    // fields are the state expected after the step; third counts for taps only. Moving up from row
    // 0 wraps to row 6, and down from row 6 wraps to row 0.
    const struct {
        int kind;
        int32_t key_or_row, third;
        int32_t selected;
        uint32_t options;
        const char* language;
    } steps[] = {
        {KEY, 13, 0, 0, C_settings::OPT_SHUFFLE, "English"},
        {KEY, C_display::KEY_UP, 0, 6, C_settings::OPT_SHUFFLE, "English"},
        {KEY, C_display::KEY_DOWN, 0, 0, C_settings::OPT_SHUFFLE, "English"},
        {KEY, C_display::KEY_DOWN, 0, 1, C_settings::OPT_SHUFFLE, "English"},
        {KEY, 13, 0, 1, C_settings::OPT_SHUFFLE | C_settings::OPT_REPEAT, "English"},
        // A tap on another row only selects it; a tap on the selected check box flips it.
        {TAP, 2, 1, 2, C_settings::OPT_SHUFFLE | C_settings::OPT_REPEAT, "English"},
        {TAP, 2, 1, 2, C_settings::OPT_SHUFFLE | C_settings::OPT_REPEAT | C_settings::OPT_SHOW_REMAINING_TIME,
         "English"},
        {KEY, 13, 0, 2, C_settings::OPT_SHUFFLE | C_settings::OPT_REPEAT, "English"},
        {KEY, C_display::KEY_UP, 0, 1, C_settings::OPT_SHUFFLE | C_settings::OPT_REPEAT, "English"},
        {KEY, 13, 0, 1, C_settings::OPT_SHUFFLE, "English"},
        // Keys 20 and 22 do nothing on check boxes.
        {KEY, C_display::KEY_RIGHT, 0, 1, C_settings::OPT_SHUFFLE, "English"},
        // The languages: left at the first does nothing; the right third takes the next.
        {KEY, C_display::KEY_UP, 0, 0, C_settings::OPT_SHUFFLE, "English"},
        {KEY, C_display::KEY_UP, 0, 6, C_settings::OPT_SHUFFLE, "English"},
        {KEY, C_display::KEY_LEFT, 0, 6, C_settings::OPT_SHUFFLE, "English"},
        {KEY, C_display::KEY_RIGHT, 0, 6, C_settings::OPT_SHUFFLE, "German"},
        {KEY, C_display::KEY_RIGHT, 0, 6, C_settings::OPT_SHUFFLE, "German"},
        {KEY, 13, 0, 6, C_settings::OPT_SHUFFLE, "German"},
    };
    for (size_t i = 0; i < std::size(steps); i++) {
        // st_ is the expected step, st the live settings of the player.
        const auto& st_ = steps[i];
        if (st_.kind == KEY)
            t_.Key(st_.key_or_row);
        else
            Tap(s, st_.key_or_row, st_.third);
        EXPECT_EQ(s.list.selected, st_.selected) << "step " << i;
        EXPECT_EQ(st.options, st_.options) << "step " << i;
        EXPECT_STREQ(st.language, st_.language) << "step " << i;
    }
    // The middle third of the language row does nothing; the left third goes back.
    Tap(s, 6, 1);
    EXPECT_STREQ(st.language, "German");
    // Row 6 is still selected from the last steps, so this tap acts on the language instead of
    // only selecting the row.
    Tap(s, 6, 0);
    EXPECT_STREQ(st.language, "English");
}

TEST_F(OptionsScreen, InvertedRowIsTickedWhileTheStartWithoutPlayingBitIsClear) {
    C_options_screen& s = Open();
    C_settings& st = t_.app_->settings;
    // The bit starts set, so one press of key 13 on the row must clear it and leave no option at
    // all.
    st.options = C_settings::OPT_START_WITHOUT_PLAYING;
    for (int i = 0; i < 4; i++)
        t_.Key(C_display::KEY_DOWN);
    // Stops here if the selection is elsewhere, as key 13 would then flip another option.
    ASSERT_EQ(s.list.selected, 4);
    t_.Key(13);
    EXPECT_EQ(st.options, 0u);
    EXPECT_EQ(C_options_screen::kRows[4].type, C_options_screen::ROW_CHECK_INVERTED);
}

TEST_F(OptionsScreen, LanguagesComeFromThePackageAndAChangeIsSavedAndShown) {
    C_options_screen& s = Open();
    // English and the added German count; lang/readme does not.
    ASSERT_EQ(s.languages.Count(), 2);
    EXPECT_STREQ(s.languages[0].Text(), "English");
    EXPECT_STREQ(s.languages[1].Text(), "German");
    EXPECT_EQ(std::u16string(t_.app_->GetText(TXT_OPTIONS)), u"Options");
    t_.Key(C_display::KEY_UP); // row 6
    t_.Key(C_display::KEY_RIGHT);
    EXPECT_EQ(std::u16string(t_.app_->GetText(TXT_OPTIONS)), u"Optionen");
    // The file is read while the screen is still open, so the language key itself must have saved
    // it, not the closing of the screen or the program.
    std::ifstream in(t_.dirs_.ProgramDir() / "Melodeck/config.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), C_settings::kSize);
    // Seven bytes are the six letters and the closing zero; the explicit length keeps that zero in
    // the expected string.
    EXPECT_EQ(bytes.substr(offsetof(C_settings, language), 7), std::string("German\0", 7));
}

TEST_F(OptionsScreen, StaleConnectionNameBecomesTheFirstDestinationAndIsSaved) {
    C_smart_ptr<C_fake_connection_manager> manager;
    manager.Attach(new C_fake_connection_manager);
    manager->destinations = {{{}, u"A"}, {{}, u"B"}};
    // Started here so that the fake manager is in use; Open then finds a running player and does
    // not start another.
    t_.Start(240, 320, manager.Get());
    // This matches neither destination, so opening the screen must replace it with the first, "A".
    StrCopyW(t_.app_->settings.connection_name, u"Gone");
    C_options_screen& s = Open();
    EXPECT_EQ(std::u16string(t_.app_->settings.connection_name), u"A");
    std::ifstream in(t_.dirs_.ProgramDir() / "Melodeck/config.bin", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), C_settings::kSize);
    // One UTF-16 character and its terminator: 0x41 0x00, then two zero bytes.
    EXPECT_EQ(bytes.substr(offsetof(C_settings, connection_name), 4), std::string("A\0\0\0", 4));

    // Right and left walk the names without wrapping.
    for (int i = 0; i < 2; i++)
        t_.Key(C_display::KEY_UP); // row 5
    // Two steps up from row 0 go to 6 by wrapping, then to 5.
    ASSERT_EQ(s.list.selected, 5);
    const struct {
        int32_t key;
        const char16_t* name;
    } steps[] = {{C_display::KEY_LEFT, u"A"},
                 {C_display::KEY_RIGHT, u"B"},
                 {C_display::KEY_RIGHT, u"B"},
                 {C_display::KEY_LEFT, u"A"}};
    for (const auto& step : steps) {
        t_.Key(step.key);
        EXPECT_EQ(std::u16string(t_.app_->settings.connection_name), step.name);
    }
}

TEST_F(OptionsScreen, ShortScreenShowsTheScrollBarAndScrollsRowSixIn) {
    C_options_screen& s = Open(240, 240);
    ASSERT_TRUE(s.list.bar.visible);
    ASSERT_LT(s.visible_rows, C_options_screen::kNumRows);
    EXPECT_EQ(s.list.first, 0);
    t_.Key(C_display::KEY_UP); // row 6
    EXPECT_EQ(s.list.selected, 6);
    // Row 6 must lie within the rows shown: with five visible, for example, first would have to be
    // at least 2.
    EXPECT_GE(6, s.list.first);
    EXPECT_LT(6, s.list.first + s.visible_rows);
    test::ExpectGolden("app/options_scroll_bar",
                       static_cast<const uint16_t*>(t_.app_->GetDisplay()->GetBackBuffer()),
                       t_.app_->screen_width, t_.app_->screen_height);
}

TEST_F(OptionsScreen, ClosingWithShuffleTickedShufflesKeepingTheCurrentEntry) {
    t_.Start();
    C_playlist& list = t_.app_->playback.playlist;
    for (int i = 0; i < 6; i++) {
        C_playlist_entry e;
        e.path = Cstr_w(u"\\Music\\t.mp3");
        list.AddEntry(e);
    }
    // The other five entries share one path, so this one can be recognised wherever the shuffle
    // puts it.
    list.entries[3].path = u"\\Music\\current.mp3";
    list.current = 3;
    ASSERT_TRUE(t_.app_->OpenCurrentTrack(true));
    // Cleared first, since the key on row 0 flips the bit and has to end with shuffle ticked.
    t_.app_->settings.options &= ~C_settings::OPT_SHUFFLE;
    Open();
    t_.Key(13); // row 0: shuffle
    // Closes the screen, which is when the shuffle is applied.
    t_.Key(31);
    EXPECT_EQ(t_.ScreenId(), -1);
    // The order is random, so the test checks that it covers all six entries and that the current
    // one is still the same track.
    ASSERT_EQ(list.play_order.Count(), 6);
    EXPECT_TRUE(list.GetCurrentEntry().path.EqualsText(u"\\Music\\current.mp3"));
}

} // namespace
