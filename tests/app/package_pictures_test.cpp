// The pictures of the built data package: the sleep timer's and the About screen's decode whole,
// the sleep picture's mask matches it in size with its opacity in red, and the logo fits the
// narrowest display; the player's pictures load through C_image at the sizes of their frames with
// masks that match them. A preview sheet of the player's pictures as the screens blend them goes to
// previews/player_pictures.png in the test build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "base/file/file_zip.h"
#include "base/gfx_fixture.h"
#include "base/platform/host_path.h"
#include "base/platform/png_writer.h"
#include "ui/image/image.h"
#include "ui/image_test_support.h"

namespace {

std::string Member(C_zip_archive* package, const char16_t* name) {
    C_file_zip f;
    if (!f.Open(name, package))
        return {};
    std::string bytes(f.GetSize(), '\0');
    return f.Read(bytes.data(), uint32_t(bytes.size())) ? bytes : std::string();
}

uint32_t Red(uint32_t argb) {
    return (argb >> 16) & 0xFF;
}

C_zip_archive* OpenBuiltPackage() {
    return OpenZipArchive(Cstr_w(platform::HostPathToDevice(app_test::BuiltPackagePath().string()).c_str()));
}

// A picture of the package loaded as the program loads it, with its 16-bit pixels.
struct C_loaded {
    C_smart_ptr<C_image> image;
    int32_t result = -1;
    int32_t Width() const { return image->GetWidth(); }
    int32_t Height() const { return image->GetHeight(); }
    uint16_t At(int32_t x, int32_t y) const {
        const auto* row = static_cast<const uint8_t*>(image->GetPixels()) + size_t(y) * size_t(image->GetPitch());
        return reinterpret_cast<const uint16_t*>(row)[x];
    }
    // The 8-bit red channel of a 5-6-5 pixel, as the opacity blend reads it.
    uint32_t Opacity(int32_t x, int32_t y) const { return uint32_t(At(x, y) >> 11) << 3; }
};

C_loaded Load(C_display* display, C_zip_archive* package, const char16_t* name, int32_t max_w, int32_t max_h) {
    C_loaded l;
    l.image.Attach(CreateImage(display));
    l.result = l.image->Load(Cstr_w(name), max_w, max_h, C_fixed(1), nullptr, nullptr, OpenPackageFile, package, 0);
    return l;
}

uint32_t Channel(uint16_t p, int shift, int bits) {
    const uint32_t v = (p >> shift) & ((1u << bits) - 1);
    return v << (8 - bits);
}

uint16_t Pack(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// The sheet the preview is drawn on: 5-6-5 pixels.
struct C_sheet {
    int32_t width, height;
    std::vector<uint16_t> pixels;
    C_sheet(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0xFFFF) {}
    void Fill(int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t rgb) {
        for (int32_t y = y0; y < y0 + h; ++y)
            for (int32_t x = x0; x < x0 + w; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = Pack(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    }
    // Each channel becomes (picture x a + screen x (256 - a)) / 256, a the opacity's red channel,
    // for the part of the picture at (sx, sy) of size w x h.
    void BlitAlpha(const C_loaded& picture, const C_loaded& opacity, int32_t x0, int32_t y0, int32_t sx = 0,
                   int32_t sy = 0, int32_t w = -1, int32_t h = -1) {
        w = w < 0 ? picture.Width() : w, h = h < 0 ? picture.Height() : h;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint16_t& s = pixels[size_t(y0 + y) * size_t(width) + size_t(x0 + x)];
                const uint16_t p = picture.At(sx + x, sy + y);
                const uint32_t a = opacity.Opacity(sx + x, sy + y);
                auto mix = [&](int shift, int bits) {
                    return (Channel(p, shift, bits) * a + Channel(s, shift, bits) * (256 - a)) / 256;
                };
                s = Pack(mix(11, 5), mix(5, 6), mix(0, 5));
            }
    }
    // Each channel becomes clamp(screen + picture - 128, 0, 255).
    void BlitAdditive(const C_loaded& picture, int32_t x0, int32_t y0) {
        for (int32_t y = 0; y < picture.Height(); ++y)
            for (int32_t x = 0; x < picture.Width(); ++x) {
                uint16_t& s = pixels[size_t(y0 + y) * size_t(width) + size_t(x0 + x)];
                const uint16_t p = picture.At(x, y);
                auto add = [&](int shift, int bits) {
                    return uint32_t(std::clamp(int(Channel(s, shift, bits) + Channel(p, shift, bits)) - 128, 0, 255));
                };
                s = Pack(add(11, 5), add(5, 6), add(0, 5));
            }
    }
};

} // namespace

TEST(PackagePictures, DecodeWholeWithTheirMask) {
    C_smart_ptr<C_zip_archive> package;
    package.Attach(OpenBuiltPackage());
    ASSERT_NE(package.Get(), nullptr);
    image_test::C_decoded pictures[3];
    const char16_t* names[3] = {u"sleep.jpg", u"sleep_m.jpg", u"logo.jpg"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string bytes = Member(package.Get(), names[i]);
        ASSERT_FALSE(bytes.empty());
        pictures[i] = image_test::Decode(CreateImageDecoderJpg, bytes);
        ASSERT_TRUE(pictures[i].header);
        EXPECT_GT(pictures[i].width, 0);
        EXPECT_EQ(pictures[i].rows, pictures[i].height);
    }
    const image_test::C_decoded &sleep = pictures[0], &mask = pictures[1], &logo = pictures[2];
    ASSERT_EQ(mask.width, sleep.width);
    ASSERT_EQ(mask.height, sleep.height);
    // Clear corners, an opaque moon.
    EXPECT_LT(Red(mask.At(0, 0)), 16u);
    EXPECT_LT(Red(mask.At(mask.width - 1, 0)), 16u);
    uint32_t most = 0;
    for (uint32_t p : mask.pixels)
        most = std::max(most, Red(p));
    EXPECT_GT(most, 240u);
    EXPECT_LE(logo.width, 200);
    EXPECT_LE(logo.height, 80);
}

TEST(PackagePictures, PlayerPicturesLoadAtTheirFramesWithMatchingMasks) {
    gfx_test::C_test_display display(16, 480, 640);
    C_smart_ptr<C_zip_archive> package;
    package.Attach(OpenBuiltPackage());
    ASSERT_NE(package.Get(), nullptr);
    // Panel colours of the colour presets: light blue, orange and near white.
    const uint32_t panels[] = {0xBFBFFF, 0xFFA060, 0xD0D0D0};
    constexpr int32_t kRow = 236, kArtY = 88;
    C_sheet sheet(12 * 26 + 16, 3 * kRow);
    for (int row = 0; row < 3; ++row)
        sheet.Fill(0, row * kRow, sheet.width, kRow, panels[row]);

    // The play icons at the line heights of the small and the large fonts: 12 squares, each with
    // ink and a clear rim, so that shrinking blends no icon into its neighbour.
    for (int32_t side : {14, 18, 26}) {
        SCOPED_TRACE(side);
        const C_loaded icons = Load(display.Get(), package.Get(), u"play_icons.png", 1000, side);
        const C_loaded mask = Load(display.Get(), package.Get(), u"play_icons_m.png", 1000, side);
        ASSERT_EQ(icons.result, C_image::LOAD_OK);
        ASSERT_EQ(mask.result, C_image::LOAD_OK);
        ASSERT_EQ(icons.Height(), side);
        ASSERT_EQ(icons.Width(), 12 * side);
        ASSERT_EQ(mask.Width(), icons.Width());
        ASSERT_EQ(mask.Height(), icons.Height());
        for (int n = 0; n < 12; ++n) {
            uint32_t most = 0, rim = 0;
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x) {
                    const uint32_t a = mask.Opacity(n * side + x, y);
                    most = std::max(most, a);
                    if (x == 0 || y == 0 || x == side - 1 || y == side - 1)
                        rim = std::max(rim, a);
                }
            EXPECT_GE(most, 240u) << "icon " << n;
            EXPECT_LE(rim, 64u) << "icon " << n;
        }
        const int32_t y = side == 26 ? 8 : side == 18 ? 40 : 64;
        for (int row = 0; row < 3; ++row)
            sheet.BlitAlpha(icons, mask, 8, row * kRow + y);
    }

    // The default art at the art frames of the small and the big screens: square, and mid grey
    // (no change when added) in its corners.
    for (int32_t side : {60, 140}) {
        SCOPED_TRACE(side);
        const C_loaded art = Load(display.Get(), package.Get(), u"logo_mini.pcx", side, side);
        ASSERT_EQ(art.result, C_image::LOAD_OK);
        ASSERT_EQ(art.Width(), side);
        ASSERT_EQ(art.Height(), side);
        for (uint16_t corner : {art.At(0, 0), art.At(side - 1, side - 1)}) {
            EXPECT_NEAR(int(Channel(corner, 11, 5)), 128, 8);
            EXPECT_NEAR(int(Channel(corner, 5, 6)), 128, 4);
        }
        for (int row = 0; row < 3; ++row)
            sheet.BlitAdditive(art, side == 60 ? 8 : 76, row * kRow + kArtY);
    }

    // The speaker and the program icon, each with its opacity: the same size, clear corners and
    // opaque ink.
    const struct {
        const char16_t *picture, *opacity;
        int32_t side;
    } masked[] = {{u"repro.pcx", u"repro_a.pcx", 44}, {u"Icon_tlf.png", u"Icon_tlf_m.png", 50}};
    int32_t x = 224;
    for (const auto& m : masked) {
        const C_loaded picture = Load(display.Get(), package.Get(), m.picture, m.side, m.side);
        const C_loaded opacity = Load(display.Get(), package.Get(), m.opacity, m.side, m.side);
        ASSERT_EQ(picture.result, C_image::LOAD_OK);
        ASSERT_EQ(opacity.result, C_image::LOAD_OK);
        ASSERT_EQ(picture.Width(), m.side);
        ASSERT_EQ(picture.Height(), m.side);
        ASSERT_EQ(opacity.Width(), m.side);
        ASSERT_EQ(opacity.Height(), m.side);
        EXPECT_LE(opacity.Opacity(0, 0), 16u);
        EXPECT_LE(opacity.Opacity(m.side - 1, m.side - 1), 16u);
        uint32_t most = 0;
        for (int32_t y = 0; y < m.side; ++y)
            for (int32_t i = 0; i < m.side; ++i)
                most = std::max(most, opacity.Opacity(i, y));
        EXPECT_GE(most, 240u);
        for (int row = 0; row < 3; ++row)
            sheet.BlitAlpha(picture, opacity, x, row * kRow + kArtY);
        x += m.side + 8;
    }

    const std::filesystem::path previews = std::filesystem::path(TUNELOFT_TEST_BUILD_DIR) / "previews";
    std::filesystem::create_directories(previews);
    EXPECT_TRUE(platform::SaveRgb565Png((previews / "player_pictures.png").string(), sheet.pixels.data(),
                                        sheet.width, sheet.height));
}
