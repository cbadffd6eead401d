// The display's drawing primitives, clipping, present, window events and the SDL window under the
// dummy video driver.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/display/display_imp.h"
#include "base/platform/clock.h"
#include "base/platform/events.h"
#include "base/platform/headless_window.h"
#include "support/sdl_fixture.h"
#include "support/temp_dir.h"

namespace {

using platform::C_headless_window;
using platform::C_window_event;

// A display on a headless window with a fake clock.
class DisplayTest : public testing::Test {
protected:
    // Passes a new window to the display and keeps the raw pointer, so that tests can push events
    // and read the front image; the fixture itself never deletes it. ASSERT_NE returns from Make
    // alone, so the calling test runs on after a failure here. A test may call Make again: window_
    // and display_ are then both replaced.
    void Make(uint32_t bits = 16, int32_t w = 240, int32_t h = 320, uint32_t flags = 0x700) {
        window_ = new C_headless_window(w, h);
        display_.Attach(CreateDisplayOnWindow(window_, w, h, flags, bits));
        ASSERT_NE(display_.Get(), nullptr);
    }
    uint16_t* Pixels() { return static_cast<uint16_t*>(display_->GetBackBuffer()); }
    // Reads one pixel as a raw value in the buffer's own format. Rows follow each other without
    // padding, so the pixel index is y * width + x. Copying bytes_per_pixel bytes into a zeroed v
    // leaves the unused high bytes 0 on a little-endian machine, so pixels of different sizes
    // compare with plain constants. x and y must lie inside the buffer, as nothing here checks
    // them.
    uint32_t PixelAt(int32_t x, int32_t y) {
        uint32_t bpp = display_->GetPixelFormat()->bytes_per_pixel, v = 0;
        auto* p = static_cast<uint8_t*>(display_->GetBackBuffer());
        std::memcpy(&v, p + (size_t(y) * size_t(display_->GetWidth()) + size_t(x)) * bpp, bpp);
        return v;
    }
    // Writes raw pixel values straight into memory, so neither the clip nor any colour conversion
    // can affect the background a test starts from.
    void SetAll(uint32_t v) {
        uint32_t bpp = display_->GetPixelFormat()->bytes_per_pixel;
        auto* p = static_cast<uint8_t*>(display_->GetBackBuffer());
        for (int32_t i = 0; i < display_->GetWidth() * display_->GetHeight(); ++i)
            std::memcpy(p + size_t(i) * bpp, &v, bpp);
    }
    // The bounding box and count of pixels that differ from v.
    int CountNot(uint32_t v, C_clip_rect* box = nullptr) {
        // The box starts inverted and grows with each differing pixel; right and bottom are one
        // past the last such pixel. If nothing differs it stays inverted, so callers must look at
        // the count before they compare the box.
        int n = 0;
        C_clip_rect b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t y = 0; y < display_->GetHeight(); ++y)
            for (int32_t x = 0; x < display_->GetWidth(); ++x)
                if (PixelAt(x, y) != v) {
                    ++n;
                    b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1),
                         std::max(b.bottom, y + 1)};
                }
        if (box)
            *box = b;
        return n;
    }
    // GetTimeDelta is called for its side effect: pushed window events have taken effect once it
    // returns, so tests call this between Push and their checks.
    void Pump() { display_->GetTimeDelta(); }

    // Declared before display_, so it is constructed first and destroyed last: the display lives
    // wholly within the fake time.
    C_fake_tick_scope clock_{1000};
    C_headless_window* window_ = nullptr;
    C_smart_ptr<C_display> display_;
};

TEST_F(DisplayTest, FillRectAlphaLevelsByFormat) {
    // In 16 bits the alpha is rounded to quarters. Black over white stays 0xFFFF up to 0x1F, keeps
    // about three quarters from 0x20 to 0x5F, half to 0x9F, one quarter to 0xDF, and is solid from
    // 0xE0. The rows sit on both sides of each step. In 15 bits the tested alphas all write the
    // full colour, and in 8 and 24 bits the fill leaves the buffer as it was.
    struct {
        uint32_t bits, background, argb, expected;
    } cases[] = {
        {16, 0xFFFF, 0x1F000000, 0xFFFF},     {16, 0xFFFF, 0x20000000, 0xB5D6},
        {16, 0xFFFF, 0x5F000000, 0xB5D6},     {16, 0xFFFF, 0x60000000, 0x8410},
        {16, 0xFFFF, 0x9F000000, 0x8410},     {16, 0xFFFF, 0xA0000000, 0x39E7},
        {16, 0xFFFF, 0xDF000000, 0x39E7},     {16, 0xFFFF, 0xE0000000, 0x0000},
        {16, 0x0000, 0x20FFFFFF, 0x39E7},     {16, 0x0000, 0x80FFFFFF, 0x8410},
        {16, 0x0000, 0xC0FFFFFF, 0xB5D6},     {16, 0x1234, 0xFF00FF00, 0x07E0},
        {15, 0x0000, 0x20FFFFFF, 0x7FFF},     {15, 0x0000, 0x80FFFFFF, 0x7FFF},
        {15, 0x0000, 0xC0FFFFFF, 0x7FFF},     {15, 0x0000, 0xFFFFFFFF, 0x7FFF},
        {12, 0x0FFF, 0x20000000, 0x0AAA},     {12, 0x0FFF, 0x80000000, 0x0888},
        {12, 0x0FFF, 0xC0000000, 0x0333},     {12, 0x0000, 0xFFFFFFFF, 0x0FFF},
        {32, 0xFFFFFF, 0x20000000, 0xBEBEBE}, {32, 0xFFFFFF, 0x80000000, 0x7F7F7F},
        {32, 0xFFFFFF, 0xC0000000, 0x3F3F3F}, {32, 0xFFFFFF, 0xFF000000, 0},
        {8, 0x55, 0xFF000000, 0x55},          {24, 0x123456, 0xFF000000, 0x123456},
    };
    for (const auto& c : cases) {
        // The pixel format is fixed when the display is created, so each row needs a display of
        // its own.
        Make(c.bits);
        SetAll(c.background);
        display_->FillRect({3, 4, 2, 2}, c.argb);
        EXPECT_EQ(PixelAt(3, 4), c.expected)
            << c.bits << " bits over " << std::hex << c.background << ", colour " << c.argb;
        // The 2 x 2 fill at (3, 4) ends at (4, 5), so these two checks cover its opposite corners.
        EXPECT_EQ(PixelAt(4, 5), c.expected);
        // A row whose expected value equals the background can show no changed pixel, hence 0
        // there and 4 otherwise.
        EXPECT_EQ(CountNot(c.background), c.expected == c.background ? 0 : 4) << "drew outside " << c.bits;
    }
}

TEST_F(DisplayTest, ClipRectangleIsCutToTheBuffer) {
    Make();
    // The input is position and size, the result is edges with right and bottom exclusive: x -10
    // with width 50 ends at 40. In the last row 10 + 0x7FFFFFFF does not fit in 32 bits, and the
    // right edge must still come out as 240.
    struct {
        C_rect set;
        C_clip_rect expected;
    } cases[] = {
        {{-10, -10, 50, 50}, {0, 0, 40, 40}},
        {{200, 300, 100, 100}, {200, 300, 240, 320}},
        {{0, 0, 240, 320}, {0, 0, 240, 320}},
        {{10, 20, 0x7FFFFFFF, 5}, {10, 20, 240, 25}},
    };
    for (const auto& c : cases) {
        display_->SetClipRect(c.set);
        EXPECT_EQ(display_->GetClipRect(), c.expected)
            << c.set.x << "," << c.set.y << " " << c.set.w << "x" << c.set.h;
    }
}

TEST_F(DisplayTest, FillClearAndLinesStayInsideTheClip) {
    Make();
    enum E_op { FILL, CLEAR, LINE };
    // Counts follow from the cut area. The first row leaves 10 to 14 on both axes, so 5 * 5 = 25;
    // the last line keeps x 90 to 99, so 10. A line leaves out its larger coordinate whichever way
    // it is drawn: from 30 to 20 it covers 20 to 29.
    struct {
        C_rect clip;
        E_op op;
        int32_t a, b, c, d; // rectangle, or line end points
        int count;
        C_clip_rect box;
    } cases[] = {
        {{10, 10, 20, 20}, FILL, 0, 0, 15, 15, 25, {10, 10, 15, 15}}, // partly outside: cut
        {{10, 10, 20, 20}, FILL, 50, 50, 5, 5, 0, {}},                // wholly outside
        {{10, 10, 20, 20}, FILL, 12, 12, -3, 5, 0, {}},               // negative width
        {{10, 10, 20, 20}, CLEAR, 0, 0, 0, 0, 400, {10, 10, 30, 30}}, // Clear honours the clip
        {{0, 0, 240, 320}, FILL, 230, 310, 100, 100, 100, {230, 310, 240, 320}},
        {{0, 0, 240, 320}, LINE, 5, 10, 5, 10, 0, {}},                    // zero length
        {{0, 0, 240, 320}, LINE, 5, 10, 5, 20, 10, {5, 10, 6, 20}},       // end point left out
        {{0, 0, 240, 320}, LINE, 5, 20, 5, 10, 10, {5, 10, 6, 20}},       // either direction
        {{0, 0, 240, 320}, LINE, 30, 7, 20, 7, 10, {20, 7, 30, 8}},       // horizontal
        {{0, 0, 240, 320}, LINE, 0, 0, 10, 10, 0, {}},                    // slanted: ignored
        {{0, 0, 100, 100}, LINE, 90, 50, 120, 50, 10, {90, 50, 100, 51}}, // clipped line
    };
    for (const auto& c : cases) {
        // Clear obeys the clip, so the clip is opened to the whole buffer first. Otherwise pixels
        // from the previous case would survive outside the old clip and be counted here.
        display_->SetClipRect({0, 0, 240, 320});
        display_->Clear(0);
        display_->SetClipRect(c.clip);
        if (c.op == FILL)
            display_->FillRect({c.a, c.b, c.c, c.d}, 0xFFFFFFFF);
        else if (c.op == CLEAR)
            display_->Clear(0xFFFFFF);
        else
            display_->DrawLine(c.a, c.b, c.c, c.d, 0xFFFFFFFF);
        C_clip_rect box;
        int n = CountNot(0, &box);
        EXPECT_EQ(n, c.count) << "case " << (&c - cases);
        // With no pixel drawn the box is still inverted and would not equal the {} in the table,
        // so it is compared only when something was counted.
        if (n) {
            EXPECT_EQ(box, c.box) << "case " << (&c - cases);
        }
    }
}

TEST_F(DisplayTest, PresentCopiesOnlyTheGivenRectangles) {
    Make();
    display_->Clear(0xFFFFFF);
    // Both rectangles hang over an edge. The first keeps 5 * 5 = 25 pixels at the top left, the
    // second 10 * 10 = 100 at the bottom right, and the two do not overlap.
    C_rect rects[2] = {{-5, -5, 10, 10}, {230, 310, 20, 20}};
    display_->Present(rects, 2);
    const auto& front = window_->Front();
    int white = 0;
    for (uint16_t p : front)
        white += p == 0xFFFF;
    EXPECT_EQ(white, 25 + 100);
    EXPECT_EQ(front[0], 0xFFFF);
    EXPECT_EQ(front[size_t(319) * 240 + 239], 0xFFFF);
    // A pixel outside both rectangles is still black, although the back buffer is white there.
    EXPECT_EQ(front[size_t(100) * 240 + 100], 0);
    display_->Present();
    int32_t w, h;
    std::vector<uint16_t> all;
    ASSERT_TRUE(window_->ReadFront(all, w, h));
    EXPECT_EQ(all, std::vector<uint16_t>(size_t(240) * 320, 0xFFFF));
}

TEST_F(DisplayTest, InactiveWindowGetsNothingButKeepAliveStillPokes) {
    Make();
    // The keep-alive is on from creation; pokes come at most every 4900 ms of display time.
    display_->Present();
    EXPECT_EQ(window_->pokes(), 0);
    // The clock has not moved since creation at the first Present. 4899 ms is one short of the
    // interval, and the next millisecond completes it.
    clock_.Advance(4899);
    display_->Present();
    EXPECT_EQ(window_->pokes(), 0);
    clock_.Advance(1);
    display_->Present();
    EXPECT_EQ(window_->pokes(), 1);
    window_->Push({platform::WINDOW_ACTIVATE, 0, false});
    Pump();
    // Taken after the deactivation has been handled, so that the comparison below covers just the
    // Present made while inactive.
    int presents = window_->presents();
    display_->Clear(0xFFFFFF);
    clock_.Advance(4900);
    display_->Present();
    EXPECT_EQ(window_->presents(), presents) << "nothing reaches an inactive window";
    // The front still shows the black of the earlier presents, not the white just drawn, while the
    // poke count has gone up all the same.
    EXPECT_EQ(window_->Front()[0], 0);
    EXPECT_EQ(window_->pokes(), 2);
    display_->SetKeepAlive(0);
    // More than two intervals pass, so a poke would be overdue if switching the keep-alive off had
    // not stopped it.
    clock_.Advance(10000);
    window_->Push({platform::WINDOW_ACTIVATE, 0, true});
    Pump();
    display_->Present();
    EXPECT_EQ(window_->pokes(), 2) << "no pokes while the keep-alive is off";
    EXPECT_EQ(window_->Front()[0], 0xFFFF);
}

TEST_F(DisplayTest, ExposedPresentsEverything) {
    Make();
    // The test never calls Present itself, so the blue can reach the front only through the
    // handling of the exposed event. 0x0000FF becomes 0x001F in 16 bits.
    display_->Clear(0x0000FF);
    window_->Push({platform::WINDOW_EXPOSED});
    Pump();
    EXPECT_EQ(window_->Front()[size_t(160) * 240 + 120], 0x001F);
}

TEST_F(DisplayTest, ResizeToAnOddWidthKeepsRowsStraight) {
    Make();
    display_->Clear(0xFFFFFF);
    // A small clip is set so that the check below can tell that the resize replaced it with the
    // whole new buffer.
    display_->SetClipRect({5, 5, 5, 5});
    // A row of 241 two-byte pixels is 482 bytes, not a multiple of 4. If any step padded or
    // rounded the row length, each row would start further off and the column below would slant.
    window_->Push({platform::WINDOW_RESIZED, 0, false, 0, 241, 250});
    Pump();
    ASSERT_EQ(display_->GetWidth(), 241);
    ASSERT_EQ(display_->GetHeight(), 250);
    EXPECT_EQ(display_->GetClipRect(), (C_clip_rect{0, 0, 241, 250}));
    EXPECT_EQ(CountNot(0), 0) << "a resized buffer starts black";
    // A column drawn at the right edge must land at the same place on every row of the screen.
    display_->DrawLine(240, 0, 240, 250, 0xFFFFFFFF);
    display_->Present();
    ASSERT_EQ(window_->FrontWidth(), 241);
    for (int32_t y = 0; y < 250; ++y)
        ASSERT_EQ(window_->Front()[size_t(y) * 241 + 240], 0xFFFF) << "row " << y;
    // The end row 250 is left out of the line, so rows 0 to 249 give 250 pixels, and nothing else
    // in the buffer is set.
    EXPECT_EQ(CountNot(0), 250);
}

TEST_F(DisplayTest, ResizeFollowsTheWindowOnlyWithTheWorkAreaFlag) {
    // 0x500 is the fixture's usual 0x700 without bit 0x200. Without that bit the resize event must
    // leave the buffer width alone.
    Make(16, 240, 320, 0x500);
    window_->Push({platform::WINDOW_RESIZED, 0, false, 0, 300, 300});
    Pump();
    EXPECT_EQ(display_->GetWidth(), 240);
}

TEST_F(DisplayTest, HeadlessFrontSavesAsPng) {
    Make();
    display_->FillRect({0, 0, 120, 320}, 0xFFFF0000);
    display_->Present();
    test::TempDir dir;
    auto path = dir.Path() / "front.png";
    ASSERT_TRUE(window_->SaveFrontPng(path.string()));
    std::string bytes = test::TempDir::Read(path);
    // A PNG file opens with an 8-byte signature whose bytes 1 to 3 are the letters PNG. The size
    // check comes first because substr throws when its start lies past the end.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

// The real SDL window under the dummy video driver.
class SdlDisplayTest : public test::SdlDummyVideoTest {
protected:
    // SDL_Event is a union, so the fields must be set through the member that matches the type.
    // The window id ties the event to one display's window. SDL_PushEvent copies the event into
    // its queue, so a local variable is enough.
    static void PushMouse(uint32_t type, uint32_t window_id, int32_t x, int32_t y) {
        SDL_Event e = {};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = window_id;
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = window_id;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
};

TEST_F(SdlDisplayTest, PresentedPatternReadsBack) {
    for (const char* zoom : {"1", "2"}) {
        // Set before CreateDisplay so that the new display sees it. The size and the pixels read
        // back must be the same for both zooms, so the zoom must not show in ReadFront.
        setenv("TUNELOFT_ZOOM", zoom, 1);
        C_smart_ptr<C_display> d;
        d.Attach(CreateDisplay(240, 320, 0x700));
        ASSERT_NE(d.Get(), nullptr);
        ASSERT_EQ(d->GetWidth(), 240);
        ASSERT_EQ(d->GetHeight(), 320);
        auto* pixels = static_cast<uint16_t*>(d->GetBackBuffer());
        // Neighbouring pixels differ, so a shifted or swapped row or column would fail the
        // comparison. The largest factors, 239 * 7 = 1673 and 319 * 131 = 41789, keep the result
        // within 16 bits.
        for (int32_t y = 0; y < 320; ++y)
            for (int32_t x = 0; x < 240; ++x)
                pixels[y * 240 + x] = uint16_t((x * 7) ^ (y * 131));
        d->Present();
        std::vector<uint16_t> front;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(d->GetHwnd()->ReadFront(front, w, h));
        ASSERT_EQ(w, 240);
        ASSERT_EQ(h, 320);
        EXPECT_EQ(std::memcmp(front.data(), pixels, front.size() * 2), 0) << "zoom " << zoom;

        // Only the presented rectangle changes on the screen.
        d->Clear(0);
        // Covers x 10 to 39 and y 20 to 59. (39, 59) is its last pixel and turns black; (39, 60)
        // lies just below and must keep the pattern value 273 ^ 7860 = 8101.
        C_rect r{10, 20, 30, 40};
        d->Present(&r, 1);
        ASSERT_TRUE(d->GetHwnd()->ReadFront(front, w, h));
        EXPECT_EQ(front[size_t(20) * 240 + 10], 0);
        EXPECT_EQ(front[size_t(59) * 240 + 39], 0);
        EXPECT_EQ(front[size_t(60) * 240 + 39], uint16_t((39 * 7) ^ (60 * 131)));
    }
}

TEST_F(SdlDisplayTest, ScreenSizeAndZoomFromTheEnvironment) {
    struct {
        const char *screen, *zoom;
        int32_t width, height;
        // The pointer position is divided by the zoom: (100, 60) at zoom 2 lands at (50, 30). A
        // screen text that cannot be read leaves the requested 240 x 320, and zoom 0 behaves like
        // 1.
        int32_t pen_x, pen_y; // where a click at window (100, 60) lands
    } cases[] = {
        {"300x260", "2", 300, 260, 50, 30},
        {"100x100", nullptr, 240, 240, 100, 60}, // never below 240 x 240
        {"bad", "0", 240, 320, 100, 60},
    };
    for (const auto& c : cases) {
        setenv("TUNELOFT_SCREEN", c.screen, 1);
        // The variable is removed for a null zoom, since otherwise the 2 of the row before would
        // still apply.
        if (c.zoom)
            setenv("TUNELOFT_ZOOM", c.zoom, 1);
        else
            unsetenv("TUNELOFT_ZOOM");
        C_smart_ptr<C_display> d;
        d.Attach(CreateDisplay(240, 320, 0x700));
        ASSERT_NE(d.Get(), nullptr);
        EXPECT_EQ(d->GetWidth(), c.width) << c.screen;
        EXPECT_EQ(d->GetHeight(), c.height) << c.screen;
        uint32_t id = d->GetHwnd()->GetSystemId();
        PushMouse(SDL_MOUSEBUTTONDOWN, id, 100, 60);
        PushMouse(SDL_MOUSEMOTION, id, 101, 61);
        PushMouse(SDL_MOUSEBUTTONUP, id, 100, 60);
        // Mouse events alone must not yield a key. The position read below is that of the release,
        // the last event pushed, not the (101, 61) of the motion.
        EXPECT_EQ(d->PopKey(nullptr), 0u);
        EXPECT_EQ(d->TakePointerEvents(), 0x10101u);
        int32_t x, y;
        d->GetPointerPos(x, y);
        EXPECT_EQ(x, c.pen_x) << c.screen;
        EXPECT_EQ(y, c.pen_y) << c.screen;
    }
}

TEST_F(SdlDisplayTest, WindowEventsReachTheDisplay) {
    C_smart_ptr<C_display> d;
    d.Attach(CreateDisplay(240, 320, 0x700));
    ASSERT_NE(d.Get(), nullptr);
    EXPECT_TRUE(d->GetHwnd()->IsActive()) << "shown and not minimised";
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = d->GetHwnd()->GetSystemId();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    // The same struct is reused: type and window id stay, and the queue already holds its own copy
    // of the close event.
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 251;
    e.window.data2 = 100;
    SDL_PushEvent(&e);
    // The close arrives as an Escape key, and no key bit stays set after it. By then the size
    // event has been handled too: width 251 is taken as it is, height 100 is raised to 240.
    EXPECT_EQ(d->PopKey(nullptr), uint32_t(C_display::KEY_ESCAPE));
    EXPECT_EQ(d->GetKeyBits(), 0u);
    EXPECT_EQ(d->GetWidth(), 251);
    EXPECT_EQ(d->GetHeight(), 240);
    EXPECT_FALSE(platform::IsQuitRequested()) << "closing the window is a key, not a quit";
    d->Present();
    std::vector<uint16_t> front;
    int32_t w, h;
    ASSERT_TRUE(d->GetHwnd()->ReadFront(front, w, h));
    EXPECT_EQ(w, 251);
}

} // namespace
