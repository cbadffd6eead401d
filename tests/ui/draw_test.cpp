// Tests of the drawing helpers: formats, the list clamp, scroll-bar paging and dragging, progress
// bars, rounded boxes, and canaries around the blits and the traffic box.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/core/date_time.h"
#include "base/gfx/bitmap.h"
#include "text_ids.h"
#include "ui/draw.h"
#include "ui/image/image.h"
#include "ui_fixture.h"

namespace {

// Checks free functions on plain values and the application's drawing methods by reading back the
// 240 x 320 screen of 16-bit pixels. DrawTest starts the application with a connection manager and
// makes single-coloured pictures for the blits. Pixel tests first clear the screen to a known
// colour, so anything drawn in a wrong place stands out. A few calls compare nothing and just have
// to return.
TEST(FormatSize, BytesKilobytesMegabytesGigabytes) {
    struct Case {
        uint64_t n;
        // With bytes set, 999 is shown as 999B; without it the compact form gives 0KB. Compact
        // also drops the tenths of kilobytes, 5000 / 1024 = 4.88 giving 4KB, and moves on to
        // gigabytes: 5 * 1024 * 1024 * 1024 is 5120MB without it and 5.0GB with it.
        bool compact, bytes;
        const char16_t* text;
    } cases[] = {
        {999, false, true, u"999B"},
        {500, false, false, u"0.5KB"},
        {1536, false, false, u"1.4KB"},
        {1500000, false, false, u"1.4MB"},
        {5000, true, false, u"4KB"},
        {2048000, true, false, u"1.9MB"},
        {3000000000u, true, false, u"2.7GB"},
        {999, true, false, u"0KB"},
        {1000, true, false, u"1KB"},
        {500000, false, false, u"488KB"},
        {5368709120ull, false, false, u"5120MB"},
        {5368709120ull, true, false, u"5.0GB"},
    };
    for (const Case& c : cases) {
        Cstr_w s;
        FormatSize(c.n, s, c.compact, c.bytes);
        EXPECT_EQ(std::u16string(s.Text()), c.text) << c.n << " compact " << c.compact;
    }
}

TEST(ClampListScroll, KeepsTheSelectionVisibleWithAMargin) {
    struct Case {
        // One row of margin is kept on either side where the list allows it: with rows 0 to 3
        // visible and row 3 selected, first becomes 1; with first and selected both 3 it becomes
        // 2. At the end first stops at 10 - 4 = 6, with one visible row there is no margin, and a
        // list shorter than the page starts at 0.
        int32_t rows, visible, first, selected, result;
    } cases[] = {
        {10, 4, 0, 3, 1}, {10, 4, 0, 9, 6}, {10, 4, 6, 0, 0}, {10, 4, 6, 9, 6},
        {10, 4, 3, 3, 2}, {10, 1, 4, 7, 7}, {3, 4, 2, 1, 0},  {0, 4, 5, 0, 0},
    };
    for (const Case& c : cases) {
        C_list_view list;
        list.bar.total = c.rows;
        list.bar.page = c.visible;
        list.first = c.first;
        list.selected = c.selected;
        ClampListScroll(&list);
        EXPECT_EQ(list.first, c.result) << c.rows << " " << c.visible << " " << c.first << " " << c.selected;
        // The bar must follow the list, or the thumb would show another place than the rows.
        EXPECT_EQ(list.bar.position, c.result);
    }
}

// Shares one start-up between the drawing tests. The manager is attached first because Start
// receives it, and the traffic box needs it for its connection.
class DrawTest : public test::UiTest {
protected:
    void SetUp() override {
        manager_.Attach(new C_fake_connection_manager);
        Start(240, 320, manager_.Get(), true);
    }
    // Returns a new picture filled with one 16-bit value; the caller takes over the reference, as
    // the tests do with Attach.
    C_image* MakeImage(int32_t w, int32_t h, uint16_t pixel) {
        C_image* img = CreateImage(app_->GetDisplay());
        EXPECT_TRUE(img->Create(w, h));
        // Goes row by row because the pitch is in bytes and may be more than w * 2.
        for (int32_t y = 0; y < h; y++)
            std::fill_n(
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(img->GetPixels()) + y * img->GetPitch()), w,
                pixel);
        return img;
    }
    std::vector<uint16_t> Screen() { return std::vector<uint16_t>(Pixels(), Pixels() + 240 * 320); }
    C_smart_ptr<C_fake_connection_manager> manager_;
};

TEST_F(DrawTest, DatesAndTimes) {
    C_date_time t;
    // Month and day count from 0, so 2 and 4 are shown as March and the 5th.
    t.year = 2007, t.month = 2, t.day = 4, t.hour = 9, t.minute = 5, t.second = 7;
    Cstr_w s;
    app_->FormatDate(t, s, false);
    EXPECT_EQ(std::u16string(s.Text()), u"5.3.'07");
    app_->FormatDate(t, s, true);
    EXPECT_EQ(std::u16string(s.Text()), u"5.3.");
    app_->FormatTime(t, s, false);
    // The hour has no leading zero, while minutes and seconds have two digits.
    EXPECT_EQ(std::u16string(s.Text()), u"9:05");
    app_->FormatTime(t, s, true);
    EXPECT_EQ(std::u16string(s.Text()), u"9:05:07");
}

TEST_F(DrawTest, ScrollBarPagesAtOnceAfter350MsThenEvery75) {
    C_scroll_bar bar;
    bar.visible = true;
    // The track is the height less 2, 102 - 2 = 100. With 100 rows in all, one pixel stands for
    // one row and the thumb is 10 pixels long.
    bar.rect = C_rect(230, 0, 8, 102); // L = 100
    bar.total = 100;
    bar.page = 10;
    C_input_state in;
    in.pen_x = 232;
    in.pen_y = 95; // below the thumb
    in.pen_events = C_display::POINTER_DOWN;
    // The result is 2 when the position changed, 1 when the bar took the input without moving and
    // 0 when the input was not for it.
    EXPECT_EQ(ScrollBarInput(&bar, &in), 2);
    EXPECT_EQ(bar.position, 10);
    EXPECT_EQ(bar.paging, 2);
    // Held: frames of 50 ms.
    std::vector<int32_t> positions;
    in.pen_events = 0;
    in.elapsed = 50;
    // Each repeat starts a full 75 ms again and drops the overshoot. If the -25 of frame 9 were
    // carried over, the timer would reach 0 in frame 10 and page one frame early.
    for (int frame = 1; frame <= 12; frame++) {
        ScrollBarInput(&bar, &in);
        positions.push_back(bar.position);
    }
    // 350 ms at frame 7, then 75 ms later: frames 9 (after 100 ms, the timer at -25) and 11.
    EXPECT_EQ(positions, (std::vector<int32_t>{10, 10, 10, 10, 10, 10, 20, 20, 30, 30, 40, 40}));
    in.pen_events = C_display::POINTER_UP;
    in.elapsed = 10;
    EXPECT_EQ(ScrollBarInput(&bar, &in), 1);
    EXPECT_EQ(bar.position, 40);
    EXPECT_FALSE(bar.repeating);
    EXPECT_EQ(bar.paging, 0);
    in.pen_events = 0;
    // After the release nothing is held, so a frame without events is not the bar's.
    EXPECT_EQ(ScrollBarInput(&bar, &in), 0);
    // Dragging the thumb (rows 40-49 of the track).
    in.pen_y = 45;
    in.pen_events = C_display::POINTER_DOWN;
    // Taking hold of the thumb just notes the pen's row; the position changes with the first move.
    EXPECT_EQ(ScrollBarInput(&bar, &in), 1);
    EXPECT_EQ(bar.drag_start, 45);
    in.pen_events = C_display::POINTER_MOVE;
    in.pen_y = 65;
    EXPECT_EQ(ScrollBarInput(&bar, &in), 2);
    // The pen went 65 - 45 = 20 pixels down, which is 20 rows, from 40 to 60.
    EXPECT_EQ(bar.position, 60);
    in.pen_y = 500;
    EXPECT_EQ(ScrollBarInput(&bar, &in), 2);
    // However far the pen goes, the position stops at total - page = 100 - 10 = 90.
    EXPECT_EQ(bar.position, 90);
    in.pen_events = C_display::POINTER_UP;
    EXPECT_EQ(ScrollBarInput(&bar, &in), 1);
    EXPECT_EQ(bar.drag_start, -1);
    // A bar without a track is not handled.
    bar.rect = C_rect(0, 0, 1, 2);
    // A height of 2 leaves a track of 2 - 2 = 0 pixels, by which no position could be divided.
    in.pen_events = C_display::POINTER_DOWN;
    in.pen_x = in.pen_y = 0;
    EXPECT_EQ(ScrollBarInput(&bar, &in), 0);
}

TEST_F(DrawTest, ProgressBarsFillByValue) {
    struct Case {
        // The inside is 100 - 2 = 98 pixels wide. A total of 0 must not be divided by, and values
        // outside the range are held to 0 or 98. For the large case 98 * 50000000 = 4900000000
        // exceeds 32 bits, yet half of the bar, 49, must come out.
        int32_t total, value, filled;
    } cases[] = {{0, 50, 0}, {100, -5, 0}, {100, 100, 98}, {100000000, 50000000, 49}, {100, 200, 98}};
    for (const Case& c : cases) {
        app_->GetDisplay()->Clear(0);
        C_progress_bar bar;
        bar.rect = C_rect(10, 10, 100, 10);
        bar.total = c.total;
        bar.value = c.value;
        app_->DrawProgressBar(bar, 0xff00ff00, true, 0);
        int32_t filled = 0;
        // Counts pure green along one row through the middle, leaving out the border columns 10
        // and 109.
        for (int32_t x = 11; x < 109; x++)
            filled += Pixels()[15 * 240 + x] == 0x07e0;
        EXPECT_EQ(filled, c.filled) << c.total << " " << c.value;
    }
    // The rainbow of a bar narrower than 4 pixels.
    C_progress_bar tiny;
    // One pixel is left inside the border, too few to split into parts. No pixel is compared; the
    // call has to cope with parts of width 0.
    tiny.rect = C_rect(0, 0, 3, 3);
    tiny.value = 100;
    app_->DrawProgressBar(tiny, 0, false, 0);
}

TEST_F(DrawTest, RoundBoxRadiusIsAtMostHalfTheHeight) {
    app_->GetDisplay()->Clear(0);
    // The radius 14 is cut to 10 / 2 = 5, or the upper and lower corners would overlap.
    app_->DrawRoundBox(C_rect(20, 20, 60, 10), 0xffffff, 0x0000ff, {0xff0000, 14, 1});
    EXPECT_EQ(Pixels()[20 * 240 + 20], 0xffff); // the corner pixel is outside
    EXPECT_EQ(Pixels()[20 * 240 + 25], 0xf800); // the top border starts at x + 5
    EXPECT_EQ(Pixels()[25 * 240 + 50], 0x001f); // filled inside
    // A box partly off the screen skips the corners that do not fit.
    app_->DrawRoundBox(C_rect(-5, 315, 20, 20), 0xffffff, 0x0000ff, {0xff0000, 4, 2});
}

TEST(RoundCorner, SmallRadiiFollowTheirArcsAndMirror) {
    // Outside black, border white (31 in 5-bit blue), fill blue: blue channel = coverage of the border.
    struct Case {
        int32_t r;
        std::vector<int32_t> top_row; // coverage of row 0, column 0 to r - 1 (top-left corner)
    } cases[] = {
        {1, {128}},
        {2, {34, 140}},
        {4, {0, 28, 134, 221}},
    };
    // Works out the expected blue as the blend does: 31 widened to 8 bits is 248, so coverage 128
    // of 256 gives 248 * 128 / 256 = 124, and 124 >> 3 = 15.
    auto blue = [](int32_t coverage) { return (248 * coverage / 256) >> 3; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        std::vector<uint16_t> px(c.r * c.r), mirrored(c.r * c.r);
        // The buffer is r pixels square with rows of r pixels. The first flag mirrors the corner
        // left to right, which the second buffer is for.
        DrawRoundCorner(px.data(), c.r, false, false, 0x0000, 0x0010, 0xffff, c.r, 1);
        DrawRoundCorner(mirrored.data(), c.r, true, false, 0x0000, 0x0010, 0xffff, c.r, 1);
        for (int32_t x = 0; x < c.r; x++) {
            EXPECT_EQ(px[x] & 0x1f, blue(c.top_row[x])) << x;
            EXPECT_EQ(px[x * c.r], px[x]) << x; // the mirror across the diagonal
            EXPECT_EQ(mirrored[c.r - 1 - x], px[x]) << x;
        }
    }
    // The arc pixel's neighbour inward (inside a 2-pixel border, so only the outer arc counts).
    std::vector<uint16_t> px(16);
    DrawRoundCorner(px.data(), 4, false, false, 0x0000, 0x0010, 0xffff, 4, 2);
    // Coverage 223 gives 248 * 223 / 256 = 216, and 216 >> 3 = 27.
    EXPECT_EQ(px[1 * 4 + 1] & 0x1f, blue(223));
}

TEST_F(DrawTest, BlitsStayOnTheScreenAndInsideTheirPictures) {
    C_smart_ptr<C_image> pic, opacity, add;
    pic.Attach(MakeImage(30, 30, 0xffff));
    opacity.Attach(MakeImage(20, 10, 0xf800)); // opaque, smaller than the picture
    add.Attach(MakeImage(30, 30, 0xffff));
    struct Case {
        // The first two cases hang over opposite corners of the screen, the third lies wholly to
        // its left and the last fits entirely.
        int32_t x, y;
    } cases[] = {{-10, -5}, {225, 315}, {-40, 0}, {100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        app_->GetDisplay()->Clear(0);
        app_->BlitImageAlpha(pic.Get(), opacity.Get(), c.x, c.y, nullptr);
        int32_t white = 0;
        for (int32_t y = 0; y < 320; y++)
            for (int32_t x = 0; x < 240; x++) {
                const bool inside = x >= c.x && x < c.x + 20 && y >= c.y && y < c.y + 10;
                // Blending at the highest opacity may lose a step per channel, so the near-white
                // 0xf7be counts as drawn too.
                if (Pixels()[y * 240 + x] == 0xf7be || Pixels()[y * 240 + x] == 0xffff) {
                    white++;
                    EXPECT_TRUE(inside) << x << "," << y;
                }
            }
        // The drawn size is that of the smaller opacity picture, cut by the screen: at -10, -5 it
        // is 10 x 5 = 50 pixels, and at -40 the negative width is held to 0.
        const int32_t w = std::max(0, std::min(c.x + 20, 240) - std::max(c.x, 0));
        const int32_t h = std::max(0, std::min(c.y + 10, 320) - std::max(c.y, 0));
        EXPECT_EQ(white, w * h);
        app_->GetDisplay()->Clear(0x808080);
        app_->BlitImageAdditive(add.Get(), c.x, c.y);
    }
    // Starts inside the 30 x 30 picture but already beyond the 20 x 10 opacity, so both sizes must
    // limit the reads.
    const C_rect source(25, 25, 30, 30); // reaches past both pictures
    app_->BlitImageAlpha(pic.Get(), opacity.Get(), 0, 0, &source);
}

TEST_F(DrawTest, DirectWritesStayInsideTheClipRect) {
    app_->GetDisplay()->Clear(0);
    app_->SetClip(C_rect(10, 10, 20, 20));
    app_->DrawDottedFrame(C_rect(5, 5, 40, 40), 0xffffff, 0xff0000); // crosses every edge
    // Far larger than the screen on every side, so the clip rect alone decides that 20 x 20 pixels
    // are filled.
    app_->FillPixels(C_rect(-100, -100, 1000, 1000), 0x1234);
    app_->SetClip(C_rect(0, 0, 240, 320));
    // The dots lie one pixel outside the given rect, here on columns -2 and 241, so even a clip
    // rect of the whole screen must drop them.
    app_->DrawDottedFrame(C_rect(-1, -1, 242, 322), 0xffffff, 0xff0000); // just off the screen
    for (int32_t y = 0; y < 320; y++)
        for (int32_t x = 0; x < 240; x++) {
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
            EXPECT_EQ(Pixels()[y * 240 + x], inside ? 0x1234 : 0) << x << "," << y;
        }
    // The frame's pixels alternate by (x XOR y).
    app_->DrawDottedFrame(C_rect(50, 50, 4, 4), 0xffffff, 0xff0000);
    // 50 XOR 49 is 3, odd, which takes the first colour; 51 XOR 49 is 2, even, which takes the
    // second.
    EXPECT_EQ(Pixels()[49 * 240 + 50], 0xffff);
    EXPECT_EQ(Pixels()[49 * 240 + 51], 0xf800);
}

TEST_F(DrawTest, TintMixesTheColourByItsAlpha) {
    C_smart_ptr<C_image> img;
    img.Attach(MakeImage(3, 2, 0x0000));
    app_->TintImage(img.Get(), 0x80ffffff);
    const uint16_t* p = static_cast<const uint16_t*>(img->GetPixels());
    // Alpha 0x80 gives 248 * 128 / 256 = 124 and 252 * 128 / 256 = 126, stored as 124 >> 3 = 15
    // and 126 >> 2 = 31.
    EXPECT_EQ(p[0], (15 << 11) | (31 << 5) | 15); // half of 248 and 252
    // With alpha 0 the picture must stay as it was, whatever the colour.
    app_->TintImage(img.Get(), 0x00ff0000);
    EXPECT_EQ(p[0], (15 << 11) | (31 << 5) | 15);
}

TEST_F(DrawTest, TrafficBoxWithALongTextKeepsItsCacheOnTheScreen) {
    // Text 103 made very long, as a translation could be.
    std::u16string longer(300, u'W');
    // Taken before the text is appended, so it points at the first new character; the text then
    // needs its closing zero.
    app_->text_offsets[TXT_TRAFFIC_SENT] = uint16_t(app_->text_buffer.size());
    app_->text_buffer.insert(app_->text_buffer.end(), longer.begin(), longer.end());
    app_->text_buffer.push_back(0);
    C_smart_ptr<C_bitmap> cache;
    app_->DrawTrafficBox(cache, true);
    EXPECT_FALSE(cache); // no connection
    // Asking for the connection creates it, which lifts the first reason for drawing no box.
    app_->GetNetConnection()->bytes_sent_run = 5000;
    app_->settings.options |= C_settings::OPT_TRAFFIC_SESSION | C_settings::OPT_TRAFFIC_TOTAL;
    app_->DrawTrafficBox(cache, true);
    EXPECT_FALSE(cache); // both counter kinds chosen
    app_->settings.options &= ~C_settings::OPT_TRAFFIC_TOTAL;
    app_->DrawTrafficBox(cache, true, 300);
    // Needed before the size is read through the pointer. The 300 letters are wider than the
    // screen, so the box must have been limited to it.
    ASSERT_TRUE(cache);
    EXPECT_LE(cache->GetWidth(), 240);
    EXPECT_LE(cache->GetHeight(), 320);
    app_->DrawTrafficBox(cache, true, 300); // from the cache
}

} // namespace
