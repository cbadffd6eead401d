// Tests of the theme colours: the hue ramps, lightening, saturation and scaling, the presets and
// the theme colour indices.
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

// The circle closes at 255 although the scale is 256, so hues 0 and 255 are both pure red. Hues
// 43, 128 and 213 sit just past a corner, where one channel has begun to fall: FA instead of FF.
TEST(ThemeColour, HuesOfTheColourCircle) {
    struct Case {
        int32_t hue;
        uint32_t rgb;
    } cases[] = {
        {0, 0xFF0000},   {43, 0xFAFF00},  {85, 0x00FF00},  {128, 0x00FAFF},
        {170, 0x0000FF}, {213, 0xFF00FA}, {255, 0xFF0000}, {20, 0xFF7700},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HueToColour(c.hue, 256), c.rgb) << "hue " << c.hue;
}

TEST(ThemeColour, SmallScalesDoNotDivideByZero) {
    // Bars a pixel or two wide give such scales.
    for (int32_t n = 0; n < 4; n++)
        for (int32_t a = 0; a <= n; a++) {
            EXPECT_LE(HueToColour(a, n), 0xFFFFFFu);
            EXPECT_EQ(ApplySaturation(0xff123456, a, n) >> 24, 0xFFu);
            EXPECT_EQ(MixTowardWhite(0xff123456, a, n) >> 24, 0xFFu);
        }
    // A zero scale gives no ratio to apply, so the colour must come back as it went in.
    EXPECT_EQ(ApplySaturation(0xff123456, 0, 0), 0xff123456u);
}

TEST(ThemeColour, LightnessSaturationAndScale) {
    EXPECT_EQ(MixTowardWhite(0xff0000ff, 256, 256), 0xffffffffu);
    EXPECT_EQ(MixTowardWhite(0x00ff0000, 0, 256), 0x00ff0101u); // nearly unchanged
    EXPECT_EQ(MixTowardWhite(0x00000000, 128, 256), 0x00808080u);
    // Without saturation the three channels become their mean: (255 + 0 + 0) / 3 = 85, which is
    // 0x55.
    EXPECT_EQ(ApplySaturation(0xffff0000, 0, 255), 0xff555555u);
    EXPECT_EQ(ApplySaturation(0xffff0000, 255, 255), 0xffff0000u);
    // The factor is 16.16 fixed point: 0x18000 is 1.5, so 0x80 becomes 0xc0; 0xc000 is 0.75, so
    // 0x80 becomes 0x60.
    EXPECT_EQ(ScaleColour(0xff808080, 0x18000), 0xffc0c0c0u);
    EXPECT_EQ(ScaleColour(0x80ffffff, 0x14000), 0x80ffffffu); // capped, alpha kept
    EXPECT_EQ(ScaleColour(0xff804020, 0xc000), 0xff603018u);
}

TEST(ThemeColour, PresetsAndFixedColours) {
    test::ScopedProgramDir dirs;
    test::TestApp app;
    app.ApplyColourPreset(2); // "Black & White": greys, entry 3 white
    for (int i = 0; i < 5; i++) {
        app.UpdateThemeColour(i);
        const uint32_t c = app.GetThemeColour(i);
        EXPECT_EQ(c >> 24, 0xFFu);
        EXPECT_EQ((c >> 16) & 0xff, c & 0xff) << "entry " << i;
        EXPECT_EQ((c >> 8) & 0xff, c & 0xff) << "entry " << i;
    }
    EXPECT_EQ(app.GetThemeColour(3), 0xffffffffu);
    app.ApplyColourPreset(0);
    EXPECT_EQ(app.settings.colours[4].hue, 40);
    // The preset goes into the settings, so the entry is updated before its colour is read.
    app.UpdateThemeColour(0);
    // HueToColour leaves the alpha byte 0, so the expected value gets its opaque alpha here.
    EXPECT_EQ(app.GetThemeColour(0),
              (ApplySaturation(MixTowardWhite(HueToColour(85, 256), 192, 256), 255, 255) | 0xff000000));
    EXPECT_STREQ(kColourPresets[2].name, "Black & White");
    // Indices 5 to 12 do not depend on the preset; 13 and -1 lie outside the range and give 0.
    struct Case {
        int32_t index;
        uint32_t argb;
    } fixed[] = {{5, 0},           {6, 0xff000000},  {7, 0xff404040},  {8, 0xff808080}, {9, 0xffc0c0c0},
                 {10, 0xffffffff}, {11, 0xff808080}, {12, 0xffffffff}, {13, 0},         {-1, 0}};
    for (const Case& c : fixed)
        EXPECT_EQ(app.GetThemeColour(c.index), c.argb) << c.index;
}

} // namespace
