// Tests of C_sprite_set: the coded rows, the description parser and its fatal texts, drawing whole
// and clipped against a per-pixel reference, and a skin loaded from a ZIP package.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file/file_zip.h"
#include "base/file/zip_archive.h"
#include "base/gfx/sprite_set.h"
#include "gfx_fixture.h"
#include "support/mutation.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace gfx_test;
using T_words = std::vector<uint16_t>;

namespace {

// Sheet colours: the key and three more, each exact in 5-6-5.
constexpr uint32_t kKey = 0xF800F8, kRed = 0xF80000, kGreen = 0x00FC00, kBlue = 0x0000F8;
// These are the sheet colours above as the 16-bit display stores them, so expected codes can name
// pixels directly: 0xF800F8 keeps 31, 0 and 31 and becomes 0xF81F.
constexpr uint16_t K = 0xF81F, R = 0xF800, G = 0x07E0, B = 0x001F;
const std::vector<uint32_t> kColours = {kKey, kRed, kGreen, kBlue};

// A copy code is the count itself followed by that many pixels. The count runs from 1 to 127: 0
// ends the row and 128 already means a skip of one.
T_words Copy(int n, uint16_t pixel) {
    T_words w{uint16_t(n)};
    w.insert(w.end(), size_t(n), pixel);
    return w;
}
// A skip code is one word with nothing after it. Counts 1 to 112 give 128 to 239, so a longer gap
// needs several codes.
T_words Skip(int n) {
    return {uint16_t(127 + n)};
}
// A blend code is 239 + n, with n from 1 to 16 giving 240 to 255, then a level and a pixel for
// each of the n pixels. Blend(4, 1, B) is 243 followed by eight words.
T_words Blend(int n, uint16_t level, uint16_t pixel) {
    T_words w{uint16_t(239 + n)};
    for (int i = 0; i < n; ++i)
        w.insert(w.end(), {level, pixel});
    return w;
}
// Joins the codes and adds the 0 word that ends a row. Row({}) is therefore the single word 0, the
// form of a row with nothing to draw.
T_words Row(std::initializer_list<T_words> codes) {
    T_words w;
    for (const T_words& c : codes)
        w.insert(w.end(), c.begin(), c.end());
    w.push_back(0);
    return w;
}

// Each row's codes, found through the row table and read up to the row's end.
std::vector<T_words> CodedRows(const C_sprite_set::C_sprite& s) {
    std::vector<T_words> rows;
    // The block opens with one 32-bit entry per row, a byte offset counted from the start of the
    // block and not from the end of the table.
    const uint32_t* table = reinterpret_cast<const uint32_t*>(s.data);
    for (int32_t r = 0; r < s.height; ++r) {
        const uint16_t* p = reinterpret_cast<const uint16_t*>(s.data + table[r]);
        T_words row;
        for (;;) {
            const uint16_t word = *p++;
            row.push_back(word);
            if (word == 0)
                break;
            // The words after a code must be stepped over unexamined, because a pixel or a level
            // may be 0 and would look like the row's end. A copy of 46 has 46 words behind it, a
            // skip none, and blend code 243 has 2 * (243 - 239) = 8.
            const size_t follow = word < 128 ? word : word < 240 ? 0 : 2 * size_t(word - 239);
            row.insert(row.end(), p, p + follow);
            p += follow;
        }
        rows.push_back(row);
    }
    return rows;
}

// Gives each test a temporary folder, a test display and an empty sprite set made for that
// display. Tests write sheets into the folder and then load a description that names them. A test
// that needs another pixel format or size calls MakeSet again, which drops whatever was loaded.
class SpriteSetTest : public testing::Test {
protected:
    void SetUp() override { MakeSet(16); }
    void MakeSet(uint32_t bits, int32_t width = 240, int32_t height = 320) {
        // The old set is released before its display is replaced, so it doesn't outlive the
        // display it was created with.
        set_ = C_smart_ptr<C_sprite_set>();
        display_ = std::make_unique<C_test_display>(bits, width, height);
        set_.Attach(CreateSpriteSet(display_->Get()));
    }
    // Writing a name again replaces the earlier sheet, which lets the loops below reuse one name
    // with new content at each turn.
    void Sheet(const std::string& name, const std::string& bytes) { dir_.Write(name, bytes); }
    // Loads the description with the sheets named below the test folder.
    bool Load(const std::string& description) {
        dir_.Write("spr.txt", description);
        const Cstr_w file = DevicePath(dir_.Path() / "spr.txt");
        // Appending an empty path leaves a separator at the end, so a sheet name can follow the
        // prefix directly, as with "skin\\" in the package test.
        const Cstr_w prefix = DevicePath(dir_.Path() / "");
        return set_->Load(file.Text(), prefix.Text(), nullptr, nullptr);
    }

    // Members are destroyed in reverse order: the set first, then the display it was made for,
    // then the folder.
    test::TempDir dir_;
    std::unique_ptr<C_test_display> display_;
    C_smart_ptr<C_sprite_set> set_;
};

TEST_F(SpriteSetTest, CodesRunsOfEachClass) {
    // Expands pairs of count and value into one byte per pixel. It serves for palette indices and
    // for mask values alike.
    auto indices = [](std::initializer_list<std::pair<int, uint8_t>> runs) {
        std::vector<uint8_t> v;
        for (auto [n, index] : runs)
            v.insert(v.end(), size_t(n), index);
        return v;
    };
    // The expected rows follow from the code limits: 300 opaque pixels split into 127 + 127 + 46,
    // and 200 transparent ones into 112 + 88. In the mask case 50 is skipped, 51 and 101 blend at
    // level 0, 102 at level 1, 203 at level 2, and 204 is copied. That last pixel has the key
    // colour and is still copied, since with a mask the key plays no part.
    struct {
        const char* what;
        int width, height;
        std::vector<uint8_t> picture, mask; // mask empty: none
        std::string rect;                   // x y width height
        std::vector<T_words> rows;
    } cases[] = {
        {"300 opaque pixels",
         301,
         1,
         indices({{1, 0}, {300, 2}}),
         {},
         "1 0 300 1",
         {Row({Copy(127, G), Copy(127, G), Copy(46, G)})}},
        {"200 transparent then 1 opaque",
         201,
         1,
         indices({{200, 0}, {1, 1}}),
         {},
         "0 0 201 1",
         {Row({Skip(112), Skip(88), Copy(1, R)})}},
        {"transparent throughout", 5, 1, indices({{5, 0}}), {}, "0 0 5 1", {Row({})}},
        {"the key is the sheet's top-left pixel",
         3,
         2,
         {0, 1, 1, 1, 0, 3},
         {},
         "0 1 3 1",
         {Row({Copy(1, R), Skip(1), Copy(1, B)})}},
        {"trailing transparent pixels are left to the row end",
         4,
         2,
         {0, 1, 0, 0, 1, 2, 0, 3},
         {},
         "0 0 4 2",
         {Row({Skip(1), Copy(1, R)}), Row({T_words{2, R, G}, Skip(1), Copy(1, B)})}},
        {"mask thresholds",
         6,
         1,
         {1, 2, 3, 1, 2, 0},
         {50, 51, 101, 102, 203, 204},
         "0 0 6 1",
         {Row({Skip(1), T_words{243, 0, G, 0, B, 1, R, 2, G}, Copy(1, K)})}},
        {"blended runs of 16 at most",
         20,
         1,
         indices({{20, 3}}),
         indices({{20, 128}}),
         "0 0 20 1",
         {Row({Blend(16, 1, B), Blend(4, 1, B)})}},
        {"long transparent runs under a mask",
         130,
         1,
         indices({{130, 1}}),
         indices({{120, 0}, {10, 255}}),
         "0 0 130 1",
         {Row({Skip(112), Skip(8), Copy(10, R)})}},
    };
    // All cases load into the same set and define sprite 0 again. That works because Load starts
    // from an empty set; within one description a repeated number is fatal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sheet("a.pcx", PalettePcx(c.width, c.height, c.picture, kColours));
        std::string sheet = "*a.pcx";
        if (!c.mask.empty()) {
            Sheet("m.pcx", PalettePcx(c.width, c.height, c.mask, GreyPalette()));
            sheet += " m.pcx";
        }
        // A record is the sprite's number, then x, y, width and height in the sheet, then the hot
        // spot's x and y.
        ASSERT_TRUE(Load(sheet + "\n0 " + c.rect + " 0 0\n"));
        EXPECT_EQ(CodedRows(*set_->GetSprite(0)), c.rows);
    }
}

TEST_F(SpriteSetTest, RecordsOfDefinedAndUndefinedNumbers) {
    std::vector<uint8_t> picture(16, 1);
    picture[0] = 0;
    Sheet("a.pcx", PalettePcx(4, 4, picture, kColours));
    // The numbers come out of order and with gaps. The highest, 5, sets the range, so 1, 3 and 4
    // exist without a picture and 6 lies outside.
    ASSERT_TRUE(Load("*a.pcx\n5 1 1 2 3 1 -1\n0 0 0 1 1 0 0\n2 1 1 3 1 2 0\n"));
    const C_sprite_set::C_sprite* s5 = set_->GetSprite(5);
    EXPECT_EQ((std::vector<int32_t>{s5->width, s5->height, s5->hot_x, s5->hot_y}),
              (std::vector<int32_t>{2, 3, 1, -1}));
    // An undefined number within the range is a valid argument for GetSprite and yields an
    // all-zero record. A caller has to look at data before using it, as Draw stops the program on
    // such a sprite.
    for (int n : {1, 3, 4}) {
        const C_sprite_set::C_sprite* s = set_->GetSprite(n);
        EXPECT_EQ((std::vector<int32_t>{s->width, s->height, s->hot_x, s->hot_y}),
                  (std::vector<int32_t>(4, 0)));
        EXPECT_EQ(s->data, nullptr);
    }
    // Each sprite's block starts at a multiple of 4 bytes, whatever the size of the one before.
    for (int n : {0, 2, 5}) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(set_->GetSprite(n)->data) % 4, 0u) << n;
        EXPECT_EQ(CodedRows(*set_->GetSprite(n)).size(), size_t(set_->GetSprite(n)->height));
    }
    EXPECT_EQ(CodedRows(*set_->GetSprite(2)), (std::vector<T_words>{Row({Copy(3, R)})}));

    // In this style the child process runs the test again from its start up to the dying call, so
    // the fixture, the sheets and the loads before it are all made anew there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The messages are regular expressions, hence the escaped parentheses. Draw tells a number
    // without a picture (3) from one out of range (6), and prints the index as unsigned, which
    // turns -1 into 4294967295.
    struct {
        std::function<void()> call;
        const char* message;
    } deaths[] = {
        {[&] { set_->Draw(0, 0, 3); }, "Fatal error: Bad spr mask! \\(3\\)"},
        {[&] { set_->Draw(0, 0, 6); }, "Fatal error: Bad spr index! \\(6\\)"},
        {[&] { set_->Draw(0, 0, -1); }, "Fatal error: Bad spr index! \\(4294967295\\)"},
        {[&] { set_->GetSprite(6); }, "Fatal error: Invalid spr. rect\n"},
        {[&] { set_->GetSprite(-1); }, "Fatal error: Invalid spr. rect\n"},
    };
    for (const auto& d : deaths)
        EXPECT_EXIT(d.call(), testing::ExitedWithCode(1), d.message);
}

TEST_F(SpriteSetTest, DescriptionSelectsSheetsByTheirNamePairs) {
    Sheet("a.pcx", PalettePcx(4, 1, {0, 1, 2, 3}, kColours));
    Sheet("b.pcx", PalettePcx(2, 1, {1, 2}, kColours));
    Sheet("b_m.pcx", PalettePcx(2, 1, {255, 0}, GreyPalette()));
    // The text mixes what the parser has to accept: comments, blank lines, CR LF, tabs, commas, a
    // sign apart from its digit and a last line without an end. The line for missing.pcx does no
    // harm although there is no such file, because no record follows it before the next sheet
    // line.
    ASSERT_TRUE(Load("; the skin\r\n"
                     "\r\n"
                     "*a.pcx\r\n"
                     "0\t1, 0, 1, 1, 0, 0\r\n"
                     "*b.pcx b_m.pcx\r\n"
                     "1 0 0 2 1 0 0\r\n"
                     "*missing.pcx\r\n"
                     "*b.pcx\r\n"
                     "3 0 0 2 1 0 0\r\n"
                     "*a.pcx\r\n"
                     "2 3 0 1 1 - 4 0"));
    EXPECT_EQ(CodedRows(*set_->GetSprite(0)), (std::vector<T_words>{Row({Copy(1, R)})}));
    // The mask, not the key, decides here: value 255 copies the red pixel and 0 drops the green
    // one, which as a trailing gap leaves no code.
    EXPECT_EQ(CodedRows(*set_->GetSprite(1)), (std::vector<T_words>{Row({Copy(1, R)})}));
    EXPECT_EQ(CodedRows(*set_->GetSprite(2)), (std::vector<T_words>{Row({Copy(1, B)})}));
    EXPECT_EQ(set_->GetSprite(2)->hot_x, -4);
    // Without its mask b.pcx is another sheet, keyed by its own top-left pixel.
    EXPECT_EQ(CodedRows(*set_->GetSprite(3)), (std::vector<T_words>{Row({Skip(1), Copy(1, G)})}));
}

TEST_F(SpriteSetTest, MissingFilesFailTheLoad) {
    Sheet("a.pcx", PalettePcx(2, 1, {0, 1}, kColours));
    ASSERT_TRUE(Load("*a.pcx\n0 0 0 2 1 0 0\n"));
    // The set holds a loaded sprite at this point, so the failure is tried on a filled set and not
    // on a fresh one.
    const Cstr_w missing = DevicePath(dir_.Path() / "none.txt");
    EXPECT_FALSE(set_->Load(missing.Text(), u"", nullptr, nullptr));
    ASSERT_TRUE(Load("*a.pcx\n0 0 0 2 1 0 0\n"));
    // Sprite 0 is defined before the missing sheet is needed, yet the whole load counts as failed.
    // A missing mask in the next line has the same effect as a missing picture.
    EXPECT_FALSE(Load("*a.pcx\n0 0 0 2 1 0 0\n*gone.pcx\n1 0 0 1 1 0 0\n"));
    EXPECT_FALSE(Load("*a.pcx gone.pcx\n0 0 0 2 1 0 0\n"));

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed load leaves no sprites behind, neither those of the last good description nor those
    // read before the failure.
    EXPECT_EXIT(set_->GetSprite(0), testing::ExitedWithCode(1), "Fatal error: Invalid spr. rect\n");
}

TEST_F(SpriteSetTest, DescriptionErrorsAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Sheet("a.pcx", PalettePcx(4, 4, std::vector<uint8_t>(16, 1), kColours));
    struct {
        const char* description;
        const char* message;
    } cases[] = {
        {"; no sheet yet\n0 0 0 1 1 0 0\n", "Spr no img \\(2\\)"},
        {"; c\n\n*a.pcx\n2 0 0 1 1 0 0\n2 1 1 1 1 0 0\n", "Spr already init \\(2\\)"},
        {"*a.pcx\n0 0 0 0 1 0 0\n", "Spr bad rect \\(2\\)"},
        {"*a.pcx\n;\n0 0 0 1 0 0 0\n", "Spr bad rect \\(3\\)"},
        {"*a.pcx\n0 -1 0 1 1 0 0\n", "Spr bad rect \\(2\\)"},
        {"*a.pcx\n0 0 -1 1 1 0 0\n", "Spr bad rect \\(2\\)"},
        {"*a.pcx\n-1 0 0 1 1 0 0\n", "Spr bad rect \\(2\\)"},
        {"*a.pcx\n0 0 0 4 4 0 0\n1 1 0 4 1 0 0\n", "Spr bad rect \\(3\\)"},
        {"*a.pcx\n\n\n0 0 3 1 2 0 0\n", "Spr bad rect \\(4\\)"},
        {"*a.pcx\n0 0 0 1 1 0\n", "ScanNumber fail\n"},
        // The shorter line leaves the longer one's last digit behind its end in the line buffer.
        {"*a.pcx\n0 0 0 1 1 0 0\n1 0 0 1 1 0\n", "ScanNumber fail\n"},
        {"*a.pcx\nx3 0 0 1 1 0 0\n", "ScanNumber fail\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // Load runs in the child, so its exit doesn't end the loop and the parent goes on to the
        // next description.
        EXPECT_EXIT(Load(c.description), testing::ExitedWithCode(1),
                    std::string("Fatal error: ") + c.message);
    }
}

// Seeded damage to a description: each load, and the drawing of what it defined at the display's
// edges, ends normally or through FatalError's own messages; never a crash, a sanitizer report or a
// hang. Each round runs in a child process, as description errors end the program.
TEST_F(SpriteSetTest, MutatedDescriptionsLoadOrStopCleanly) {
    // The mask values i * 37 wrap at 256 and so spread over transparent, blended and opaque
    // pixels: 0, 37, 74, 111, 148, 185, 222, 3 and so on.
    std::vector<uint8_t> picture(64), mask(64);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = uint8_t(i % 4);
        mask[i] = uint8_t(i * 37);
    }
    Sheet("a.pcx", PalettePcx(8, 8, picture, kColours));
    Sheet("b.pcx", PalettePcx(8, 8, picture, kColours));
    Sheet("b_m.pcx", PalettePcx(8, 8, mask, GreyPalette()));
    // The undamaged text defines 0, 1, 2, 3 and 5 from masked and unmasked sheets, leaves 4
    // undefined and returns to a sheet used before, so that damage can strike each of these forms.
    const std::string seed =
        "; skin\r\n*a.pcx\r\n0 0 0 8 8 4 4\r\n1\t2, 3, 5, 4, -1, 0\r\n"
        "*b.pcx b_m.pcx\r\n3 0 0 8 8 0 0\r\n2 7 7 1 1 0 0\r\n*a.pcx\r\n5 1 0 6 2 - 3 9\r\n";
    // The seed is fixed and the damage is done in the parent. The generator's state thus carries
    // on from round to round, and a failing round comes up again in the next run.
    std::mt19937 random(20261227);
    for (int round = 0; round < 400; ++round) {
        const std::string description = test::Mutated(seed, random);
        std::string outcome = test::RunInChild([&] {
            if (!Load(description))
                return;
            for (int32_t n = 0;; ++n) { // GetSprite past the last number ends the child
                // Undefined numbers have to be passed over, since drawing one would end the child
                // before the later sprites had their turn. Position -5 reaches over the left and
                // top edges, and 236 plus a width of 8 over the right edge of the 240 pixel
                // display.
                if (set_->GetSprite(n)->data)
                    for (int32_t at : {-5, 0, 236})
                        set_->Draw(at, at, n);
            }
        });
        ASSERT_EQ(outcome, "") << "round " << round << ", description:\n" << description;
    }
}

TEST_F(SpriteSetTest, DisplayMustHaveTwoBytesPerPixel) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Sheet("a.pcx", PalettePcx(2, 1, {0, 1}, kColours));
    // Creating the set for a 32-bit display succeeds; the mode is refused when a description is
    // loaded.
    MakeSet(32);
    EXPECT_EXIT(Load("*a.pcx\n0 0 0 2 1 0 0\n"), testing::ExitedWithCode(1),
                "Fatal error: Wrong disp. mode!\n");
}

TEST(ScanNumberTest, ReadsSignedNumbersAndTheCharacterAfter) {
    // The character that ends a number is consumed with it, whatever it is, unless it is the end
    // of the text. " \t42,7" takes two blanks, two digits and the comma, which makes 5, while "5"
    // leaves the cursor on the terminator. In "7  8" the second space remains and is skipped by
    // the next call.
    struct {
        const char* text;
        int32_t value;
        int taken; // characters the cursor moves over
    } cases[] = {
        {"-3", -3, 2},
        {"- 3", -3, 3},
        {" \t42,7", 42, 5},
        {"5", 5, 1},
        {"12x3", 12, 3},
        {"7  8", 7, 2},
        {"2147483647", 2147483647, 10},
        {"-0", 0, 2},
    };
    for (const auto& c : cases) {
        // ScanNumber moves the cursor it is given, so each case needs a variable of its own; the
        // distance from the start is what taken checks.
        const char* cursor = c.text;
        EXPECT_EQ(ScanNumber(cursor), c.value) << c.text;
        EXPECT_EQ(cursor - c.text, c.taken) << c.text;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Fatal are a text without a digit where the number should begin, a sign with nothing after
    // it, and 2147483648, one more than an int32_t holds.
    for (const char* text : {"x3", "", "  -", "\t", "2147483648"}) {
        const char* cursor = text;
        EXPECT_EXIT(ScanNumber(cursor), testing::ExitedWithCode(1), "Fatal error: ScanNumber fail\n") << text;
    }
}

// The blend levels with the numbers of the formulas: white over black.
TEST_F(SpriteSetTest, BlendLevelsRoundEachChannel) {
    // For mask 51, level 0, a 5-bit channel gives (0 * 3 + 31 + 1) >> 2 = 8 and the 6-bit one (63
    // + 1) >> 2 = 16, together 0x4208. For mask 203, level 2, they give 94 >> 2 = 23 and 190 >> 2
    // = 47, together 0xBDF7. With 4-bit channels the three levels give 4, 8 and 11.
    struct {
        uint32_t bits;
        uint8_t mask;
        uint16_t expected;
    } cases[] = {
        {16, 51, 0x4208}, {16, 128, 0x8410}, {16, 203, 0xBDF7},
        {12, 51, 0x444},  {12, 128, 0x888},  {12, 203, 0xBBB},
    };
    // The single pixel is also the sheet's top-left one and would be transparent as the key; it
    // shows because the sheet is loaded with a mask.
    Sheet("w.pcx", PalettePcx(1, 1, {0}, {0xFFFFFF}));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, mask " << int(c.mask));
        // The new set is empty, so the description has to be loaded again after this call in each
        // case.
        MakeSet(c.bits);
        Sheet("m.pcx", PalettePcx(1, 1, {c.mask}, GreyPalette()));
        ASSERT_TRUE(Load("*w.pcx m.pcx\n0 0 0 1 1 0 0\n"));
        display_->At(3, 4) = 0;
        set_->Draw(3, 4, 0);
        EXPECT_EQ(display_->At(3, 4), c.expected);
    }
}

// One channel of the Part's blend, written per pixel: d background, s sprite.
uint32_t MixChannel(uint32_t d, uint32_t s, int level) {
    // The weights are a quarter, a half and three quarters of sprite. The 1 added before the shift
    // lifts results that fall just short: 31 over 0 at level 0 is 8, not 7. Two equal values come
    // back unchanged, so a full channel can't spill into its neighbour.
    const int ds[3][2] = {{3, 1}, {1, 1}, {1, 3}};
    const int shift = level == 1 ? 1 : 2;
    return (d * ds[level][0] + s * ds[level][1] + 1) >> shift;
}
uint16_t BlendPixel(uint16_t d, uint16_t s, int level, uint32_t bits) {
    struct {
        int shift, width;
    } channels16[] = {{11, 5}, {5, 6}, {0, 5}}, channels12[] = {{8, 4}, {4, 4}, {0, 4}};
    uint32_t out = 0;
    // Both tables have the same type and length, which lets the conditional yield an array that
    // the loop can walk.
    for (const auto& c : bits == 12 ? channels12 : channels16) {
        const uint32_t m = (1u << c.width) - 1;
        out |= MixChannel((d >> c.shift) & m, (s >> c.shift) & m, level) << c.shift;
    }
    return uint16_t(out);
}

// The parameter is the display's bits per pixel. SetUp has already made a 16-bit set by the time
// the test body replaces it.
class SpriteDrawTest : public SpriteSetTest, public testing::WithParamInterface<uint32_t> {};

// A masked sheet whose rows hold runs of every class at lengths that split codes, drawn whole and
// cut on every side at many offsets, against a reference that looks at each pixel on its own.
TEST_P(SpriteDrawTest, DrawMatchesPerPixelReference) {
    const uint32_t bits = GetParam();
    MakeSet(bits, 240, 48);
    constexpr int W = 200, H = 12;
    std::mt19937 rnd(99);
    std::vector<uint32_t> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back(rnd() & 0xFFFFFF);
    std::vector<uint8_t> picture, mask;
    // Most of these lengths lie at or next to the longest codes: 16 for a blend, 112 for a skip
    // and 127 for a copy. 33 needs three blend codes, and 150 needs two codes of either other
    // class.
    const int lengths[] = {1, 2, 3, 15, 16, 17, 33, 111, 112, 113, 127, 128, 150};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W;) {
            // The last run is cut at the row's end, so each row adds exactly W entries and the
            // index y * W + x used below stays right.
            const int n = std::min(lengths[rnd() % 13], W - x);
            // The kind picks the mask's range for the whole run: 0 to 50 transparent, 51 to 203
            // blended, 204 to 255 opaque. Within a blended run the level changes from pixel to
            // pixel.
            const int kind = int(rnd() % 3);
            for (int i = 0; i < n; ++i, ++x) {
                picture.push_back(uint8_t(rnd()));
                mask.push_back(uint8_t(kind == 0   ? rnd() % 51
                                       : kind == 1 ? 51 + rnd() % 153
                                                   : 204 + rnd() % 52));
            }
        }
    }
    Sheet("s.pcx", PalettePcx(W, H, picture, colours));
    Sheet("s_m.pcx", PalettePcx(W, H, mask, GreyPalette()));
    ASSERT_TRUE(Load("*s.pcx s_m.pcx\n0 0 0 200 12 8 8\n1 7 2 150 9 0 0\n"));

    const int32_t dw = (*display_)->GetWidth(), dh = (*display_)->GetHeight();
    const uint16_t format_mask = bits == 12 ? 0xFFF : 0xFFFF;
    // The value depends on the position, so a pixel written in the wrong place or blended with the
    // wrong background shows up. The product is unsigned and may wrap. On a 12-bit display the top
    // four bits stay 0, as they do in BlendPixel's result.
    auto background = [&](int32_t x, int32_t y) {
        return uint16_t(((x * 7 + y * 131) * 2654435761u >> 13) & format_mask);
    };
    struct C_case {
        int n;
        int32_t x, y;
        C_rect clip;
    };
    std::vector<C_case> cases;
    const C_rect full{0, 0, dw, dh};
    cases.push_back({0, 8, 8, full}); // the hot spot puts the top-left pixel at (0, 0)
    cases.push_back({0, 30, 50, full});
    // Sprite 0 is 200 wide with its hot spot at 8, so x = 8 - k cuts k columns off its left side
    // and x = 8 + dw - k leaves k columns at the right edge. Steps of 3 put the cut at many places
    // inside the codes.
    for (int k = 1; k < W; k += 3) {
        cases.push_back({0, 8 - k, 20 + k % 7, full});
        cases.push_back({0, 8 + dw - k, 20, full});
    }
    cases.push_back({0, 50, 8 - 5, full});
    cases.push_back({0, 50, 8 + dh - 4, full});
    // The sprite covers x 10 to 209 and y 38 to 49, and this clip rectangle cuts it on all four
    // sides at once.
    cases.push_back({0, 18, 46, {37, 41, 60, 7}});
    // The left edge falls on the display's width, so nothing may be drawn and the whole background
    // has to survive.
    cases.push_back({0, 8 + dw, 50, full});
    cases.push_back({1, -20, 37, full});
    cases.push_back({1, 100, 30, {120, 0, 33, dh}});

    // These two tables repeat the records of the description loaded above and must be changed
    // together with it.
    const uint8_t rects[2][4] = {{0, 0, 200, 12}, {7, 2, 150, 9}};
    const int32_t hot[2][2] = {{8, 8}, {0, 0}};
    for (const C_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sprite " << c.n << " at " << c.x << "," << c.y << " clip "
                                        << c.clip.x << "," << c.clip.y << "," << c.clip.w << "," << c.clip.h);
        (*display_)->SetClipRect(c.clip);
        // The background is laid again before each draw, since blended pixels depend on what lies
        // under them.
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x)
                display_->At(x, y) = background(x, y);
        set_->Draw(c.x, c.y, c.n);
        const int32_t left = c.x - hot[c.n][0], top = c.y - hot[c.n][1];
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) {
                uint16_t expected = background(x, y);
                const int32_t sx = x - left, sy = y - top;
                const bool clipped =
                    x >= c.clip.x && x < c.clip.Right() && y >= c.clip.y && y < c.clip.Bottom();
                if (clipped && sx >= 0 && sx < rects[c.n][2] && sy >= 0 && sy < rects[c.n][3]) {
                    // The sheet index adds the rectangle's corner to the position within the
                    // sprite: the first pixel of sprite 1 is 2 * 200 + 7 = 407.
                    const size_t at = size_t(rects[c.n][1] + sy) * W + size_t(rects[c.n][0] + sx);
                    const uint16_t pixel = uint16_t(display_->Pixel(colours[picture[at]]));
                    const int m = mask[at];
                    // A mask of 50 or less matches neither branch and leaves the background. The
                    // division maps 51 to 101 to level 0, 102 to 152 to level 1 and 153 to 203 to
                    // level 2.
                    if (m >= 204)
                        expected = pixel;
                    else if (m > 50)
                        expected = BlendPixel(expected, pixel, (m - 51) / 51, bits);
                }
                ASSERT_EQ(display_->At(x, y), expected) << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SpriteDrawTest, testing::Values(16u, 12u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // suffix makes plain names such as 16bit.
                             return std::to_string(info.param) + "bit";
                         });

// A skin made by Pillow, zipped, and loaded through the package opener.
TEST_F(SpriteSetTest, LoadsSheetsFromThePackage) {
    test::TempDir out;
    const std::string script = std::string(TUNELOFT_TEST_SOURCE_DIR) + "/base/make_sprite_package.py";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + out.Path().string() + "'").c_str()), 0);
    // The script also leaves the raw pixels beside the package. They are the reference, so the
    // expected picture doesn't pass through the sheet decoder under test.
    const std::string rgb = test::TempDir::Read(out.Path() / "sheet.rgb");
    const std::string grey = test::TempDir::Read(out.Path() / "mask.grey");
    // The sizes are checked first because the loops below index these strings without a bounds
    // check.
    ASSERT_EQ(rgb.size(), 40u * 10 * 3);
    ASSERT_EQ(grey.size(), 40u * 10);

    C_smart_ptr<C_zip_archive> archive;
    archive.Attach(OpenZipArchive(DevicePath(out.Path() / "pkg.zip")));
    ASSERT_NE(archive.Get(), nullptr);
    ASSERT_TRUE(set_->Load(u"skin\\spr.txt", u"skin\\", OpenPackageFile, archive.Get()));

    const uint16_t background = 0x1234;
    for (int32_t i = 0; i < (*display_)->GetWidth() * (*display_)->GetHeight(); ++i)
        display_->Pixels()[i] = background;
    // Sprite 0 is keyed and sprite 1 masked. Each is compared over ten rows, at y 0 and y 20, so
    // the two areas don't overlap.
    set_->Draw(0, 0, 0);
    set_->Draw(0, 20, 1);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(rgb.data());
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            const size_t at = size_t(y * 40 + x);
            const uint32_t colour = uint32_t(p[3 * at]) << 16 | uint32_t(p[3 * at + 1]) << 8 | p[3 * at + 2];
            const uint16_t pixel = uint16_t(display_->Pixel(colour));
            const uint16_t keyed = colour == 0xFF00FF ? background : pixel;
            // The cast is needed where char is signed: a grey of 204 would otherwise read as -52
            // and count as transparent.
            const int m = uint8_t(grey[at]);
            const uint16_t masked = m >= 204 ? pixel
                                    : m > 50 ? BlendPixel(background, pixel, (m - 51) / 51, 16)
                                             : background;
            ASSERT_EQ(display_->At(x, y), keyed) << x << "," << y;
            ASSERT_EQ(display_->At(x, y + 20), masked) << x << "," << y;
        }
}

} // namespace
