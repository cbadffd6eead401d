// Tests of the UI application base: start-up layouts, the frame's order of work, double taps, the
// idle release, the network environment, the screen stack, soft keys and toolbar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/platform/clock.h"
#include "text_ids.h"
#include "ui_fixture.h"

namespace {

using test::TestApp;

// Drives the UI application with pushed window events and direct calls, then compares its state,
// its log of calls or its pixels with expected values. A test first calls Start with a screen
// size, or has its fixture do so; pushed events wait until the next Tick, which runs one frame and
// records one input. Where time matters, a fake clock or the elapsed field of the input stands in
// for real waiting. IdleReleaseTest adds a connection manager, and DrawingHelpersTest reads the
// screen back as 16-bit pixels.
class ApplicationUiTest : public test::UiTest {
protected:
    void PenDown(int32_t x, int32_t y) { window_->Push({platform::WINDOW_PEN_DOWN, 0, true, 0, x, y}); }
    void PenUp(int32_t x, int32_t y) { window_->Push({platform::WINDOW_PEN_UP, 0, false, 0, x, y}); }
};

// Each case starts the application afresh in the same test, so a value left over from the previous
// size would show up as a mismatch.
TEST_F(ApplicationUiTest, LayoutsFollowTheScreenSize) {
    struct Case {
        int32_t w, h;
        int32_t sprite0; // 3 from spr.txt, 6 from spr_hi.txt
        int32_t first_row, normal, small;
    } cases[] = {
        {240, 320, 3, 2, 0, 1},
        {320, 240, 3, 2, 0, 1},
        {480, 640, 6, 0, 0, 1},
        {320, 200, 3, 2, 1, 2},
    };
    for (const Case& c : cases) {
        Start(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(app_->screen_width, c.w);
        EXPECT_EQ(app_->screen_height, c.h);
        EXPECT_EQ(app_->skin_sprites->GetSprite(0)->width, c.sprite0);
        EXPECT_EQ(app_->font_metrics, &kFontMetrics[c.first_row]);
        EXPECT_EQ(app_->normal_font, c.normal);
        EXPECT_EQ(app_->small_font, c.small);
        const C_font_metrics& m = app_->GetFontMetrics(c.normal);
        EXPECT_EQ(app_->fonts[c.normal].cell_height, m.cell_height);
        // The keys and toolbar hang from the bottom edge by one line height of the normal font, so
        // a change of font moves them too.
        const int32_t w = c.w / 4 - 1, lh = m.line_height;
        EXPECT_EQ(app_->soft_keys[0].rect, C_rect(4, c.h - lh, w, lh - 1));
        EXPECT_EQ(app_->soft_keys[1].rect, C_rect(c.w - w - 4, c.h - lh, w, lh - 1));
        // The 20 x 14 frame: pitch max((W - 2w) / 5, 26).
        const int32_t pitch = std::max((c.w - 2 * w) / 5, 26), x0 = (c.w - 4 * pitch + 4) / 2;
        // At 240 wide, w is 59 and (240 - 118) / 5 = 24 is raised to 26. Then x0 = (240 - 104 + 4)
        // / 2 = 70, so the fourth button covers x 148 to 167 and ends before the right soft key at
        // 177.
        EXPECT_EQ(app_->toolbar[3].rect,
                  C_rect(x0 + 3 * pitch, c.h - lh + 2, pitch - 6, std::max(lh - 3, 15)));
        EXPECT_STREQ(app_->settings.language, "English");
        EXPECT_EQ(std::u16string(app_->GetText(TXT_BACK)), u"Back");
        EXPECT_EQ(app_->clip_rect, C_rect(0, 0, c.w, c.h));
    }
}

// Fixed numbers guard the formula that the test above repeats: 240 / 4 - 1 = 59 and 240 - 59 - 4 =
// 177.
TEST_F(ApplicationUiTest, OnA240WideScreenTheSoftKeysAre59Wide) {
    Start(240, 320);
    EXPECT_EQ(app_->soft_keys[0].rect.x, 4);
    EXPECT_EQ(app_->soft_keys[0].rect.w, 59);
    EXPECT_EQ(app_->soft_keys[1].rect.x, 177);
}

// Both limits are exclusive. A gap of 399 ms pairs and 400 does not; an offset of 4 pixels on both
// axes pairs, while 5 on one axis is enough to refuse.
TEST_F(ApplicationUiTest, DoubleTapsNeedTwoNearPenDownsWithin400Ms) {
    struct Case {
        uint32_t gap_ms;
        int32_t dx, dy;
        bool double_tap;
    } cases[] = {
        {399, 4, 4, true}, {400, 0, 0, false}, {0, 5, 0, false}, {100, 0, -5, false}, {10, -4, -4, true},
    };
    Start(240, 320);
    C_fake_tick_scope clock(100000);
    for (const Case& c : cases) {
        app_->inputs.clear();
        // Five seconds between cases keep the last tap of one case from pairing with the first of
        // the next.
        clock.Advance(5000);
        PenDown(50, 60);
        // Down and up are pushed before one Tick, so they arrive merged in a single recorded
        // input.
        PenUp(50, 60);
        app_->Tick();
        clock.Advance(c.gap_ms);
        PenDown(50 + c.dx, 60 + c.dy);
        PenUp(50 + c.dx, 60 + c.dy);
        app_->Tick();
        // A third tap right after is not a second pair.
        PenDown(50 + c.dx, 60 + c.dy);
        app_->Tick();
        // Stops the test here if a frame recorded no input, before the list is indexed.
        ASSERT_EQ(app_->inputs.size(), 3u);
        EXPECT_FALSE(app_->inputs[0].double_tap);
        EXPECT_EQ(app_->inputs[1].double_tap, c.double_tap) << c.gap_ms << " ms, " << c.dx << ", " << c.dy;
        // A pair uses up both taps, so after a double tap the third starts anew. When the second
        // tap was refused, as at 400 ms, it became the first of a new pair, and the third, at the
        // same place and time, completes that pair.
        EXPECT_EQ(app_->inputs[2].double_tap, !c.double_tap) << c.gap_ms << " ms, " << c.dx << ", " << c.dy;
    }
}

TEST_F(ApplicationUiTest, ASizeChangeRelaysOutAndRedrawsBeforeTheInput) {
    Start(240, 320);
    // The last two values are the new width 300 and height 260; the logged relayout names the
    // height first.
    window_->Push({platform::WINDOW_RESIZED, 0, false, 0, 300, 260});
    app_->Tick();
    EXPECT_EQ(app_->calls, (std::vector<std::string>{"relayout 260 300", "redraw full", "input"}));
    EXPECT_EQ(app_->clip_rect, C_rect(0, 0, 300, 260));
    app_->calls.clear();
    // A second frame without events logs just its input, which shows that the size change was used
    // up by the first.
    app_->Tick();
    EXPECT_EQ(app_->calls, std::vector<std::string>{"input"});
}

TEST_F(ApplicationUiTest, OnlyAPendingPresentIsShown) {
    Start(240, 320);
    // Counted from here, so whatever Start presented does not matter.
    const int before = window_->presents();
    app_->Tick();
    EXPECT_EQ(window_->presents(), before);
    // The flag is set while the input is handled, and the same Tick must present it: presenting
    // comes after the input in a frame.
    app_->on_input = [](TestApp& a) { a.present_pending = true; };
    app_->Tick();
    EXPECT_EQ(window_->presents(), before + 1);
    EXPECT_FALSE(app_->present_pending);
}

TEST_F(ApplicationUiTest, ThePendingInputPanelStateIsAppliedOnce) {
    Start(240, 320);
    // 1 asks for the panel, 0 asks for it to go and -1 means no request. Tick puts back -1 so that
    // a request is not repeated in later frames.
    app_->pending_input_panel = 1;
    app_->Tick();
    EXPECT_TRUE(IsInputPanelShown());
    EXPECT_EQ(app_->pending_input_panel, -1);
    // The panel is still up from the first request. Asking for it while it is not allowed must
    // leave it hidden, not as it was. The flag is global and outlives the application, so it has
    // to be set back to true.
    g_input_panel_allowed = false;
    app_->pending_input_panel = 1;
    app_->Tick();
    EXPECT_FALSE(IsInputPanelShown());
    g_input_panel_allowed = true;
    app_->pending_input_panel = 0;
    app_->Tick();
    EXPECT_FALSE(IsInputPanelShown());
}

// Measures in simulated time how long an unused connection is kept. The manager is attached before
// Start because Start receives it, and the cases of a test share one application.
class IdleReleaseTest : public ApplicationUiTest {
protected:
    void SetUp() override {
        manager_.Attach(new C_fake_connection_manager);
        Start(240, 320, manager_.Get());
    }
    // Runs frames of the given length until released or max_ms passed; the ms it took, or -1.
    int64_t MsUntilRelease(int64_t max_ms, uint32_t frame_ms) {
        // The clock starts at 0 for each measurement, and the scope ends with the method.
        C_fake_tick_scope clock(0);
        app_->GetDisplay()->GetTimeDeltaMax(0);
        for (int64_t t = 0; t <= max_ms; t += frame_ms) {
            // Tested before the clock moves on, so the result counts finished frames: a release in
            // the 180th frame of 1000 ms gives 180000.
            if (!app_->net_connection)
                return t;
            clock.Advance(frame_ms);
            app_->Tick();
        }
        return -1;
    }
    C_smart_ptr<platform::C_connection_manager> manager_;
};

// A timeout of 60 s still gives 180 s, and one of 200 s gives 202 s, so short timeouts are held up
// to a minimum and the long one gets 2 s on top. INT32_MAX seconds do not fit in 32-bit
// milliseconds and must not wrap to a short limit. -1 means still connected after the 300 s
// watched.
TEST_F(IdleReleaseTest, AnIdleConnectionIsReleasedAfterItsLimitOnScreensOtherThanDownloads) {
    struct Case {
        int32_t timeout_s;
        int screen; // -1 the main screen
        uint32_t options;
        int64_t released_after; // -1 never
    } cases[] = {
        {60, SCREEN_PLAYLIST, 0, 180000},
        {200, SCREEN_PLAYLIST, 0, 202000},
        {60, -1, 0, -1},
        {60, SCREEN_DOWNLOAD, 0, -1},
        {60, SCREEN_WEB_SEARCH, 0, -1},
        {60, SCREEN_PLAYLIST, C_settings::OPT_KEEP_CONNECTION, -1},
        {INT32_MAX, SCREEN_PLAYLIST, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.timeout_s) + " s, screen " + std::to_string(c.screen));
        app_->settings.net_timeout = c.timeout_s;
        app_->settings.options = c.options;
        // The application is shared by the cases, so the screen of the previous one is dropped
        // first; the main screen is the state with no current screen.
        app_->current_screen = nullptr;
        if (c.screen >= 0) {
            C_smart_ptr<C_screen> s;
            s.Attach(new C_screen(E_screen_id(c.screen), nullptr));
            // The local pointer ends with this block, so the application must hold a reference of
            // its own.
            app_->SetScreen(s.Get());
        }
        // Drops a connection that the previous case kept, so that the next call makes a new one
        // with this case's timeout.
        app_->net_connection = nullptr;
        C_net_connection* connection = app_->GetNetConnection();
        const uint32_t before = app_->settings.total_bytes_sent;
        connection->AddBytesSent(7);
        EXPECT_EQ(MsUntilRelease(300000, 1000), c.released_after);
        // The totals reach the settings before the release.
        EXPECT_EQ(app_->settings.total_bytes_sent, before + (c.released_after >= 0 ? 7u : 0u));
    }
}

TEST_F(IdleReleaseTest, TheConnectionTakesTheSettingsAndGivesBackItsTotals) {
    app_->settings.total_bytes_sent = 1000;
    app_->settings.total_bytes_received = 2000;
    app_->settings.net_timeout = 30;
    std::u16string name = u"The Internet";
    std::copy(name.begin(), name.end() + 1, app_->settings.connection_name);
    C_net_connection* c = app_->GetNetConnection();
    // A second request returns the same connection instead of making another.
    EXPECT_EQ(c, app_->GetNetConnection());
    // The setting is in seconds and the connection works in milliseconds, so 30 becomes 30000.
    EXPECT_EQ(c->GetTimeout(), 30000);
    EXPECT_EQ(app_->GetNetTimeoutMs(), 30000);
    EXPECT_EQ(std::u16string(c->GetDestinationName().Text()), name);
    EXPECT_EQ(c->total_bytes_sent, 1000u);
    EXPECT_EQ(c->total_bytes_received, 2000u);
    EXPECT_EQ(c->GetManager(), manager_.Get());
    EXPECT_EQ(std::u16string(app_->GetTempFolder().Text()), u"Melodeck\\tmp\\");
    c->AddBytesReceived(5);
    app_.reset(); // the destructor saves the settings with the totals
    C_settings stored;
    std::string bytes = test::TempDir::Read(dirs_.ProgramDir() / "Melodeck/config.bin");
    // The file holds the settings as raw bytes, so its size must match the structure before it is
    // copied over one.
    ASSERT_EQ(bytes.size(), sizeof(stored));
    std::memcpy(&stored, bytes.data(), sizeof(stored));
    // The 2000 given at the start plus the 5 received.
    EXPECT_EQ(stored.total_bytes_received, 2005u);
}

// A screen holds a reference to its parent, and the application holds one to the current screen.
// Closing makes the parent current before the closed screen lets go of it.
TEST_F(ApplicationUiTest, ScreensKeepTheirParentsAliveUntilClosed) {
    Start(240, 320);
    C_screen* a = new C_screen(SCREEN_OPTIONS, app_->current_screen.Get());
    app_->SetScreen(a);
    // Gives up the reference from new; from here the application alone keeps the screen alive.
    a->Release();
    C_screen* b = new C_screen(SCREEN_MESSAGE_BOX, app_->current_screen.Get());
    app_->SetScreen(b);
    b->Release();
    // Setting b took the application's reference away from a, so the one left is b's parent
    // reference. Without it a would be gone before CloseScreen returns to it.
    EXPECT_EQ(a->RefCount(), 1); // held by b only
    app_->CloseScreen();
    EXPECT_EQ(app_->current_screen.Get(), a);
    EXPECT_EQ(a->RefCount(), 1);
    // Frees a, so the raw pointer must not be used after this.
    app_->CloseScreen();
    EXPECT_EQ(app_->current_screen.Get(), nullptr);
    EXPECT_EQ(app_->calls, (std::vector<std::string>{"redraw full", "redraw full"}));
}

TEST_F(ApplicationUiTest, SoftKeysFireWhenThePenIsLiftedInsideThem) {
    Start(240, 320);
    // The event values are bits and can be combined, as D | U for a tap within one frame.
    const uint32_t D = C_display::POINTER_DOWN, M = C_display::POINTER_MOVE, U = C_display::POINTER_UP;
    const C_rect& left = app_->soft_keys[0].rect;
    const C_rect& right = app_->soft_keys[1].rect;
    const int32_t ly = left.y + 2, lx = left.x + 2, rx = right.x + 2;
    struct Step {
        uint32_t events;
        int32_t x, y;
        // 3 for the left key, 4 for the right and 0 for none. A key fires if the press began in it
        // and the pen is lifted in it; sliding out in between just removes the pressed look.
        int32_t key; // written into the input
        bool redraw, pressed_left;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"down and up inside the left key", {{D, lx, ly, 0, true, true}, {U, lx, ly, 3, true, false}}},
        {"down and up in one frame in the right key", {{D | U, rx, ly, 4, true, false}}},
        {"slid out and lifted outside",
         {{D, lx, ly, 0, true, true}, {M, 120, 100, 0, true, false}, {U, 120, 100, 0, false, false}}},
        {"slid out and back in",
         {{D, lx, ly, 0, true, true},
          {M, 120, 100, 0, true, false},
          {M, lx, ly, 0, true, true},
          {U, lx, ly, 3, true, false}}},
        {"down outside, up inside", {{D, 120, 100, 0, false, false}, {U, lx, ly, 0, false, false}}},
    };
    for (const Case& c : cases) {
        // Clears the pressed state left by the previous case but keeps the layout. The rects stay
        // in place, so the references left and right remain valid.
        for (C_soft_key& k : app_->soft_keys)
            k = C_soft_key{k.rect};
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step& s = c.steps[i];
            // A fresh input for each step, so what is remembered between steps lives in the soft
            // keys themselves.
            C_input_state in;
            in.pen_events = s.events;
            in.pen_x = s.x;
            in.pen_y = s.y;
            bool redraw = false;
            EXPECT_EQ(app_->SoftKeysInput(&in, redraw), s.key != 0) << c.what << ", step " << i;
            EXPECT_EQ(in.key, s.key) << c.what << ", step " << i;
            // A redraw is asked for when the look changes or a key fires. Lifting outside after
            // sliding out changes nothing, so that step expects none.
            EXPECT_EQ(redraw, s.redraw) << c.what << ", step " << i;
            EXPECT_EQ(app_->soft_keys[0].pressed, s.pressed_left) << c.what << ", step " << i;
        }
    }
}

// The last argument of ToolbarInput is a mask with one bit per button: 0xF enables buttons 0 to 3,
// and 0xD clears bit 1, the button under test. The result is the index of the button that fired,
// or -1.
TEST_F(ApplicationUiTest, AHeldToolbarButtonRedrawsForItsTooltipAt500And3000Ms) {
    Start(240, 320);
    const C_rect& r = app_->toolbar[1].rect;
    C_input_state in;
    in.pen_events = C_display::POINTER_DOWN;
    in.pen_x = r.x + 1;
    in.pen_y = r.y + 1;
    bool redraw = false;
    EXPECT_EQ(app_->ToolbarInput(&in, redraw, 0xF), -1);
    EXPECT_TRUE(redraw);
    std::vector<int32_t> redraws;
    C_input_state idle;
    // No pen event is sent while the button is held; the toolbar adds up the elapsed time. With
    // 100 ms frames the fifth reaches 500 and the thirtieth 3000.
    idle.elapsed = 100;
    for (int t = 100; t <= 4000; t += 100) {
        redraw = false;
        EXPECT_EQ(app_->ToolbarInput(&idle, redraw, 0xF), -1);
        if (redraw)
            redraws.push_back(t);
    }
    EXPECT_EQ(redraws, (std::vector<int32_t>{500, 3000}));
    // Disabled while pressed: the pressed look goes in the next frame; the release fires nothing.
    redraw = false;
    EXPECT_EQ(app_->ToolbarInput(&idle, redraw, 0xD), -1);
    EXPECT_TRUE(redraw);
    EXPECT_FALSE(app_->toolbar[1].pressed);
    C_input_state up;
    up.pen_events = C_display::POINTER_UP;
    up.pen_x = in.pen_x;
    up.pen_y = in.pen_y;
    // The button is enabled again here, but its press was cancelled while it was disabled, so
    // lifting the pen inside it gives no index.
    EXPECT_EQ(app_->ToolbarInput(&up, redraw, 0xF), -1);
    // Down and up inside an enabled button in one frame gives its index.
    up.pen_events = C_display::POINTER_DOWN | C_display::POINTER_UP;
    EXPECT_EQ(app_->ToolbarInput(&up, redraw, 0xF), 1);
}

TEST(Rects, IntersectUnionAndPen) {
    C_rect out;
    // The right edge is min(10, 15) = 10 and the bottom min(10, 16) = 10, which leaves 10 - 5 = 5
    // by 10 - 6 = 4.
    IntersectRect(out, C_rect(0, 0, 10, 10), C_rect(5, 6, 10, 10));
    EXPECT_EQ(out, C_rect(5, 6, 5, 4));
    IntersectRect(out, C_rect(0, 0, 10, 10), C_rect(20, 0, 5, 5));
    // Separate rects may give a negative width, so callers must test for <= 0, not for 0.
    EXPECT_LE(out.w, 0);
    UnionRect(out, C_rect(0, 0, 10, 10), C_rect(5, 6, 10, 10));
    EXPECT_EQ(out, C_rect(0, 0, 15, 16));
    C_input_state in;
    in.pen_x = 9, in.pen_y = 0;
    // The right edge is exclusive: a rect of width 10 at 0 holds x = 9 but not x = 10.
    EXPECT_TRUE(IsPenInRect(&in, C_rect(0, 0, 10, 10)));
    in.pen_x = 10;
    EXPECT_FALSE(IsPenInRect(&in, C_rect(0, 0, 10, 10)));
}

TEST_F(ApplicationUiTest, TheClipRectIsKeptOnTheScreen) {
    Start(240, 320);
    // Columns -10 to 389 are cut to 0 to 239, and rows 300 to 399 to 300 to 319, which leaves a
    // height of 20.
    app_->SetClipRect(C_rect(-10, 300, 400, 100));
    EXPECT_EQ(app_->clip_rect, C_rect(0, 300, 240, 20));
    app_->SetClipRect(C_rect(500, 500, 10, 10));
    // Wholly off the screen the size is exactly 0, not negative as IntersectRect may leave it.
    EXPECT_EQ(app_->clip_rect.w, 0);
    EXPECT_EQ(app_->clip_rect.h, 0);
}

} // namespace

namespace {

class DrawingHelpersTest : public test::UiTest {
protected:
    // The row length of 240 is fixed here, so this is right just for a screen started 240 wide.
    uint16_t At(int32_t x, int32_t y) { return Pixels()[y * 240 + x]; }
};

TEST_F(DrawingHelpersTest, FramesShadowsAndGroovesLieJustOutsideTheirRects) {
    Start(240, 320);
    C_display* d = app_->GetDisplay();
    const uint16_t white = 0xFFFF, red = 0xF800, blue = 0x001F;
    d->Clear(0xffffff);
    // Covers columns 20 to 29 and rows 30 to 34, so its frame lies on columns 19 and 30 and rows
    // 29 and 35. The first colour takes the top and left with the corner at 30, 29; the second
    // takes the right and bottom with the corner at 19, 35.
    const C_rect r(20, 30, 10, 5);
    app_->DrawFrame(r, 0xffff0000, 0xff0000ff);
    struct Pixel {
        int32_t x, y;
        uint16_t colour;
    } frame[] = {{19, 29, red},  {30, 29, red},   {19, 34, red},   {19, 35, blue},  {30, 35, blue},
                 {30, 30, blue}, {20, 30, white}, {29, 34, white}, {31, 29, white}, {19, 36, white}};
    for (const Pixel& p : frame)
        EXPECT_EQ(At(p.x, p.y), p.colour) << "frame at " << p.x << ", " << p.y;

    d->Clear(0xffffff);
    app_->DrawShadow(r);
    // Three lines below and right of the rect, darkest nearest to it; nothing inside or above.
    EXPECT_EQ(At(25, 34), white);
    // Comparing raw pixels works for greys, since a lighter grey is a larger number. Black would
    // also pass as darkest.
    EXPECT_LT(At(25, 35), At(25, 36));
    EXPECT_LT(At(25, 36), At(25, 37));
    EXPECT_NE(At(25, 37), white);
    EXPECT_EQ(At(25, 38), white);
    EXPECT_LT(At(30, 32), At(31, 32));
    EXPECT_NE(At(32, 33), white);
    EXPECT_EQ(At(33, 32), white);
    EXPECT_EQ(At(20, 29), white);

    d->Clear(0xffffff);
    // Starts at x 50, is 20 wide and covers rows 60 and 61. The given grey 0x80 is darkened and
    // lightened by 0x20. The dark line turns down at the left end and the light one up at the
    // right, so 69, 60 is already light.
    app_->DrawGroove(50, 20, 60, 0xff808080);
    const uint16_t dark = 0x630C, light = 0xA514; // 0x60 and 0xa0 grey in 5-6-5
    Pixel groove[] = {{50, 60, dark},  {68, 60, dark},  {69, 60, light}, {50, 61, dark},
                      {51, 61, light}, {69, 61, light}, {70, 61, white}, {50, 62, white}};
    for (const Pixel& p : groove)
        EXPECT_EQ(At(p.x, p.y), p.colour) << "groove at " << p.x << ", " << p.y;
}

TEST(ApplicationUiDeathTest, AMissingFontPictureIsFatal) {
    // This style runs the test binary again for the child instead of carrying on from a bare fork,
    // so threads of the parent do no harm. The lines before EXPECT_DEATH therefore run in the
    // child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::ScopedProgramDir dirs;
    test::UiPackageFolder();
    // The block runs in the child process, which must end inside it with this text on its error
    // output; the objects made there do not reach the parent.
    EXPECT_DEATH(
        {
            test::TestApp app;
            C_smart_ptr<C_zip_archive> archive;
            archive.Attach(test::OpenTestPackage("nolang.zip"));
            auto* window = new platform::C_headless_window(240, 320);
            C_display* display = CreateDisplayOnWindow(window, 240, 320, 0x700);
            app.InitOnDisplay(display, archive.Get());
        },
        "Fatal error: Cannot open font");
}

} // namespace
