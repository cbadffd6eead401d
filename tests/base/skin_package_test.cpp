// The skin of the built data package: "spr.txt", "spr_hi.txt" and "buttons.txt" load through the
// sprite set, define every number the program draws (and every number below the highest), and
// draw those sprites with visible ink inside their rectangles. Each set is also drawn on grey into
// skin_preview_*.png in the build folder, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file/file_zip.h"
#include "base/file/zip_archive.h"
#include "base/gfx/sprite_set.h"
#include "base/platform/window.h"
#include "gfx_fixture.h"

namespace fs = std::filesystem;
using namespace gfx_test;

namespace {

constexpr uint32_t kGrey = 0xFF808080;

// What the program draws from each set: the skin's numbers at both resolutions, the buttons' once.
const std::vector<int32_t> kSkinNumbers = {0,  1,  43, 44, 52, 56, 57, 58, 59, 60, 61, 62,
                                           63, 78, 79, 81, 82, 83, 84, 85, 86, 87, 88, 89};
// Drawn in rows of text (lists, menus, options), so no taller than the normal font's line.
const std::vector<int32_t> kSkinRowNumbers = {43, 44, 56, 57, 78, 79, 81, 82, 83, 84, 85, 86, 87, 88, 89};
const std::vector<int32_t> kButtonNumbers = {2, 6, 16, 17, 18, 19};

struct C_skin_case {
    const char* name;
    const char16_t* description;
    int32_t width, height;    // the display the set is made for
    int32_t line_height;      // of its normal font
    std::vector<int32_t> required, in_rows;
};

const C_skin_case kCases[] = {
    {"spr", u"spr.txt", 240, 320, 15, kSkinNumbers, kSkinRowNumbers},
    {"spr_hi", u"spr_hi.txt", 480, 640, 25, kSkinNumbers, kSkinRowNumbers},
    // One set for both resolutions: its menu icons sit in rows of the small screens' line.
    {"buttons", u"buttons.txt", 240, 320, 15, kButtonNumbers, {6, 16, 17, 18, 19}},
};

class SkinPackageTest : public testing::Test {
protected:
    void SetUp() override {
        const fs::path package = fs::path(TUNELOFT_TEST_BUILD_DIR).parent_path() / "Melodeck/Data.dta";
        ASSERT_TRUE(fs::exists(package)) << "the data_package target makes " << package;
        archive_.Attach(OpenZipArchive(DevicePath(package)));
        ASSERT_NE(archive_.Get(), nullptr);
    }

    // The set of the description on a display of the case's size.
    void Load(const C_skin_case& c) {
        set_ = C_smart_ptr<C_sprite_set>();
        display_ = std::make_unique<C_test_display>(16, c.width, c.height);
        set_.Attach(CreateSpriteSet(display_->Get()));
        ASSERT_TRUE(set_->Load(c.description, u"", OpenPackageFile, archive_.Get()));
    }

    void Fill(uint32_t argb) {
        (*display_)->SetClipRect({0, 0, (*display_)->GetWidth(), (*display_)->GetHeight()});
        (*display_)->FillRect({0, 0, (*display_)->GetWidth(), (*display_)->GetHeight()}, argb);
    }

    C_smart_ptr<C_zip_archive> archive_;
    std::unique_ptr<C_test_display> display_;
    C_smart_ptr<C_sprite_set> set_;
};

TEST_F(SkinPackageTest, EachSetDrawsEveryNumberTheProgramUses) {
    for (const C_skin_case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Load(c));
        int32_t top = 0;
        for (int32_t n : c.required)
            top = std::max(top, n);
        for (int32_t n = 0; n <= top; ++n)
            EXPECT_NE(set_->GetSprite(n)->data, nullptr) << "sprite " << n << " is undefined";

        const int32_t dw = (*display_)->GetWidth(), dh = (*display_)->GetHeight();
        const uint16_t grey = uint16_t(display_->Pixel(kGrey & 0xFFFFFF));
        for (int32_t n : c.required) {
            SCOPED_TRACE(testing::Message() << "sprite " << n);
            const C_sprite_set::C_sprite s = *set_->GetSprite(n);
            ASSERT_GT(s.width, 0);
            ASSERT_LT(s.width, dw / 4);
            ASSERT_LT(s.height, dh / 4);
            Fill(kGrey);
            const int32_t x = dw / 2, y = dh / 2;
            set_->Draw(x, y, n);
            const C_rect area{x - s.hot_x, y - s.hot_y, s.width, s.height};
            int32_t ink = 0, outside = 0;
            for (int32_t py = 0; py < dh; ++py)
                for (int32_t px = 0; px < dw; ++px) {
                    if (display_->At(px, py) == grey)
                        continue;
                    const bool in = px >= area.x && px < area.Right() && py >= area.y && py < area.Bottom();
                    (in ? ink : outside)++;
                }
            EXPECT_EQ(outside, 0);
            // Shown clearly: at least a sixth of the rectangle (a tick, an arrow and a corner too).
            EXPECT_GE(ink * 6, s.width * s.height);
        }
        for (int32_t n : c.in_rows)
            EXPECT_LT(set_->GetSprite(n)->height, c.line_height) << "sprite " << n;
    }
}

// The shapes that are drawn together fit each other, and the large skin is the small one doubled.
TEST_F(SkinPackageTest, SpritesThatGoTogetherMatch) {
    std::map<int32_t, C_sprite_set::C_sprite> low;
    for (const C_skin_case& c : kCases) {
        if (c.required != kSkinNumbers)
            continue;
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Load(c));
        auto size = [&](int32_t n) {
            const C_sprite_set::C_sprite* s = set_->GetSprite(n);
            return std::vector<int32_t>{s->width, s->height, s->hot_x, s->hot_y};
        };
        // The tick is drawn over the check box at the same point.
        EXPECT_EQ(size(56), size(57));
        // The traffic box's four corners, and the two arrows, are mirror images.
        for (int32_t n : {59, 60, 61})
            EXPECT_EQ(size(n), size(58)) << n;
        EXPECT_EQ(size(43), size(44));
        EXPECT_EQ(size(78), size(79));
        for (int32_t n = 82; n <= 89; ++n)
            EXPECT_EQ(size(n), size(81)) << n;
        if (low.empty()) {
            for (int32_t n : kSkinNumbers)
                low[n] = *set_->GetSprite(n);
            continue;
        }
        for (int32_t n : kSkinNumbers) {
            const C_sprite_set::C_sprite* s = set_->GetSprite(n);
            EXPECT_EQ(s->width, 2 * low[n].width) << n;
            EXPECT_EQ(s->height, 2 * low[n].height) << n;
        }
    }
}

// Every sprite of each set in a row on grey, and for the skins also the tick over the check box
// and a traffic box put together from its corners over stripes; written for a person to look at.
TEST_F(SkinPackageTest, WritesPreviews) {
    for (const C_skin_case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Load(c));
        Fill(kGrey);
        const int32_t dw = (*display_)->GetWidth();
        const int32_t gap = c.line_height / 3;
        int32_t x = gap, y = gap, row = 0;
        for (int32_t n : c.required) {
            const C_sprite_set::C_sprite* s = set_->GetSprite(n);
            if (x + s->width + gap > dw)
                x = gap, y += row + gap, row = 0;
            set_->Draw(x + s->hot_x, y + s->hot_y, n);
            x += s->width + gap;
            row = std::max(row, s->height);
        }
        y += row + 2 * gap;
        if (c.required == kSkinNumbers) {
            const C_sprite_set::C_sprite* box = set_->GetSprite(56);
            for (uint32_t colour : {0xFFFFFFFFu, 0xFF2060C0u, 0xFF000000u}) {
                (*display_)->FillRect({gap, y - 2, box->width * 2 + 4, box->height + 4}, colour);
                set_->Draw(gap + 2, y + box->hot_y, 56);
                set_->Draw(gap + 2, y + box->hot_y, 57);
                set_->Draw(gap + box->width + 4, y + box->hot_y, 57);
                y += box->height + 6;
            }
            // The traffic box as the toolkit builds it: body, bands between the corners, corners.
            const int32_t cw = set_->GetSprite(58)->width, ch = set_->GetSprite(58)->height;
            const int32_t bx = gap, bw = dw / 2, by = y + 2 * gap + ch, bh = 3 * c.line_height / 2;
            for (int32_t i = 0; i < bw + 2 * gap; i += 4)
                (*display_)->FillRect({i, y, 2, bh + 2 * ch + 4 * gap}, 0xFF3050A0);
            (*display_)->FillRect({bx, by, bw, bh}, 0x80FFFFFF);
            (*display_)->FillRect({bx, by, 1, bh}, 0xC0000000);
            (*display_)->FillRect({bx + bw - 1, by, 1, bh}, 0xC0000000);
            (*display_)->FillRect({bx + cw, by - ch, bw - 2 * cw, ch}, 0x80FFFFFF);
            (*display_)->FillRect({bx + cw, by - ch, bw - 2 * cw, 1}, 0xC0000000);
            (*display_)->FillRect({bx + cw, by + bh, bw - 2 * cw, ch}, 0x80FFFFFF);
            (*display_)->FillRect({bx + cw, by + bh + ch - 1, bw - 2 * cw, 1}, 0xC0000000);
            set_->Draw(bx, by - ch, 58);
            set_->Draw(bx + bw - cw, by - ch, 59);
            set_->Draw(bx, by + bh, 60);
            set_->Draw(bx + bw - cw, by + bh, 61);
        }
        const std::string path =
            (fs::path(TUNELOFT_TEST_BUILD_DIR) / (std::string("skin_preview_") + c.name + ".png")).string();
        EXPECT_TRUE(platform::SaveRgb565Png(path, display_->Pixels(), dw, (*display_)->GetHeight()));
    }
}

} // namespace
