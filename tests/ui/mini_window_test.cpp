// The mini window on the headless popup: placement rules, the pen events its callback gets, drawing
// from the back buffer, the close request, releasing itself from its callback and failed creation.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/display/display.h"
#include "base/platform/headless_window.h"
#include "support/sdl_fixture.h"
#include "ui/mini_window.h"

namespace {

using platform::C_headless_popup;
using platform::C_headless_window;
using platform::C_window_event;

TEST(MiniWindowPlaceTest, FirstPlaceAndClamp) {
    struct {
        int32_t x, y;               // stored place; y -100: never placed
        int32_t screen_w, screen_h; // usable desktop
        int32_t panel_w, panel_h;
        int32_t first_x, first_y; // before the clamp (first use only)
        int32_t want_x, want_y;
    } cases[] = {
        {0, -100, 240, 320, 100, 100, 133, 300, 133, 295},      // the bottom quarter stays on screen
        {0, -100, 1920, 1080, 120, 60, 1740, 1012, 1740, 1012}, // fits: kept
        {5000, 7000, 240, 320, 100, 40, 0, 0, 215, 310},        // far right and below
        {-5000, -7000, 240, 320, 100, 40, 0, 0, -75, -30},      // far left and above
        {-75, 310, 240, 320, 100, 40, 0, 0, -75, 310},          // exactly a quarter visible
        {50, 60, 240, 320, 100, 40, 0, 0, 50, 60},              // inside
    };
    for (const auto& c : cases) {
        int32_t x = c.x, y = c.y;
        if (y == C_settings::kMiniWindowUnplaced) {
            GetFirstMiniWindowPlace(c.screen_w, c.screen_h, c.panel_w, x, y);
            EXPECT_EQ(x, c.first_x);
            EXPECT_EQ(y, c.first_y);
        }
        ClampMiniWindowPlace(c.screen_w, c.screen_h, c.panel_w, c.panel_h, x, y);
        EXPECT_EQ(x, c.want_x) << c.x << "," << c.y;
        EXPECT_EQ(y, c.want_y) << c.x << "," << c.y;
    }
}

// A display on a headless window with a back buffer pattern, and a mini window on it.
class MiniWindowTest : public testing::Test {
protected:
    void SetUp() override {
        window_ = new C_headless_window(240, 320);
        display_.Attach(CreateDisplayOnWindow(window_, 240, 320, 0x700));
        ASSERT_NE(display_.Get(), nullptr);
        auto* p = static_cast<uint16_t*>(display_->GetBackBuffer());
        for (int32_t i = 0; i < 240 * 320; ++i)
            p[i] = uint16_t(i * 37);
    }
    void Open() {
        mini_.Attach(CreateMiniWindow(C_rect(130, 290, 100, 40), display_, &Callback, this));
        ASSERT_NE(mini_.Get(), nullptr);
        popup_ = static_cast<C_headless_popup*>(window_->GetPopup());
        ASSERT_NE(popup_, nullptr);
    }
    void Pump() { window_->PumpEvents(); }
    std::vector<uint16_t> Front() {
        std::vector<uint16_t> front;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(popup_->ReadFront(front, w, h));
        EXPECT_EQ(w, 100);
        EXPECT_EQ(h, 40);
        return front;
    }
    uint16_t Back(int32_t x, int32_t y) { return uint16_t((y * 240 + x) * 37); }

    static void Callback(C_input_state* input, void* user) {
        auto* self = static_cast<MiniWindowTest*>(user);
        self->inputs_.push_back(*input);
        if (self->release_in_callback_)
            self->mini_ = nullptr;
    }

    C_headless_window* window_ = nullptr;
    C_smart_ptr<C_display> display_;
    C_smart_ptr<C_mini_window> mini_;
    C_headless_popup* popup_ = nullptr;
    std::vector<C_input_state> inputs_;
    bool release_in_callback_ = false;
};

TEST_F(MiniWindowTest, EachPenEventReachesTheCallbackAlone) {
    Open();
    popup_->Push({platform::WINDOW_PEN_DOWN, 0, false, 0, 10, 20});
    popup_->Push({platform::WINDOW_PEN_MOVE, 0, false, 0, -3, 25});
    popup_->Push({platform::WINDOW_PEN_UP, 0, false, 0, 12, -1});
    platform::C_window_event second{platform::WINDOW_PEN_DOWN, 0, false, 0, 5, 6};
    second.double_tap = true;
    popup_->Push(second);
    popup_->Push({platform::WINDOW_KEY, 13, true});
    Pump();
    ASSERT_EQ(inputs_.size(), 4u) << "keys of the mini window are ignored";
    const struct {
        uint32_t events;
        int32_t x, y;
        bool double_tap;
    } want[] = {{C_display::POINTER_DOWN, 10, 20, false},
                {C_display::POINTER_MOVE, -3, 25, false},
                {C_display::POINTER_UP, 12, -1, false},
                {C_display::POINTER_DOWN, 5, 6, true}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(inputs_[i].pen_events, want[i].events) << i;
        EXPECT_EQ(inputs_[i].pen_x, want[i].x) << i;
        EXPECT_EQ(inputs_[i].pen_y, want[i].y) << i;
        EXPECT_EQ(inputs_[i].double_tap, want[i].double_tap) << i;
        EXPECT_EQ(inputs_[i].key, 0) << i;
    }
    EXPECT_EQ(display_->TakePointerEvents(), 0u) << "nothing reaches the main window";
}

TEST_F(MiniWindowTest, DrawCopiesTheBackBufferAndAnExposeRedrawsAll) {
    Open();
    for (uint16_t v : Front())
        ASSERT_EQ(v, 0xffff) << "white until the first draw";
    mini_->Draw(C_rect(10, 5, 20, 10));
    std::vector<uint16_t> f = Front();
    EXPECT_EQ(f[5 * 100 + 10], Back(10, 5));
    EXPECT_EQ(f[14 * 100 + 29], Back(29, 14));
    EXPECT_EQ(f[15 * 100 + 29], 0xffff);
    EXPECT_EQ(f[14 * 100 + 30], 0xffff);
    // A rectangle past the window's edge is cut to it.
    mini_->Draw(C_rect(90, 35, 500, 500));
    EXPECT_EQ(Front()[39 * 100 + 99], Back(99, 39));

    popup_->Push({platform::WINDOW_EXPOSED});
    Pump();
    f = Front();
    EXPECT_EQ(f[0], Back(0, 0));
    EXPECT_EQ(f[39 * 100 + 99], Back(99, 39));

    mini_->SetPosition(-20, 400);
    int32_t x, y;
    popup_->GetPosition(x, y);
    EXPECT_EQ(x, -20);
    EXPECT_EQ(y, 400);
}

TEST_F(MiniWindowTest, CloseRequestRestoresTheMainWindow) {
    Open();
    popup_->Push({platform::WINDOW_CLOSE});
    Pump();
    EXPECT_EQ(window_->raises(), 1);
    EXPECT_TRUE(inputs_.empty());
    EXPECT_NE(window_->GetPopup(), nullptr) << "the screen's activation closes it, not the request";
}

TEST_F(MiniWindowTest, TheCallbackMayReleaseTheLastReference) {
    Open();
    const int display_refs = display_->RefCount();
    release_in_callback_ = true;
    popup_->Push({platform::WINDOW_PEN_DOWN, 0, false, 0, 1, 1});
    popup_->Push({platform::WINDOW_PEN_UP, 0, false, 0, 1, 1});
    Pump();
    EXPECT_EQ(inputs_.size(), 1u) << "the second event went with the window";
    EXPECT_EQ(mini_.Get(), nullptr);
    EXPECT_EQ(window_->GetPopup(), nullptr) << "the last release destroys the window";
    EXPECT_EQ(display_->RefCount(), display_refs - 1) << "and releases the display";
}

TEST_F(MiniWindowTest, AWindowThatCannotBeMadeGivesNull) {
    window_->SetPopupFailure(true);
    const int display_refs = display_->RefCount();
    EXPECT_EQ(CreateMiniWindow(C_rect(0, 0, 100, 40), display_, &Callback, this), nullptr);
    EXPECT_EQ(display_->RefCount(), display_refs);
    EXPECT_EQ(CreateMiniWindow(C_rect(0, 0, 100, 40), nullptr, &Callback, this), nullptr);
}

TEST_F(MiniWindowTest, DesktopOrSelfInFront) {
    // Active main window with the focus: the player itself is in front.
    EXPECT_TRUE(IsDesktopOrSelfInFront(display_));
    window_->Push({platform::WINDOW_FOCUS, 0, false});
    Pump();
    EXPECT_FALSE(IsDesktopOrSelfInFront(display_)) << "another program in front of a shown player";
    Open();
    popup_->Push({platform::WINDOW_FOCUS, 0, true});
    Pump();
    EXPECT_TRUE(IsDesktopOrSelfInFront(display_)) << "the mini window has the focus";
    popup_->Push({platform::WINDOW_FOCUS, 0, false});
    window_->Minimize();
    Pump();
    EXPECT_TRUE(IsDesktopOrSelfInFront(display_)) << "minimised";
    EXPECT_FALSE(IsDesktopOrSelfInFront(nullptr));
}

// The real second SDL window under the dummy video driver.
class SdlMiniWindowTest : public test::SdlDummyVideoTest {
protected:
    static void PushButton(uint32_t type, uint32_t id, int32_t x, int32_t y, uint8_t clicks = 1) {
        SDL_Event e = {};
        e.type = type;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    static void PushMotion(uint32_t id, int32_t x, int32_t y, uint32_t state) {
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.state = state;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    static void Callback(C_input_state* input, void* user) {
        static_cast<std::vector<C_input_state>*>(user)->push_back(*input);
    }
};

TEST_F(SdlMiniWindowTest, SecondWindowShowsDrawsMovesAndTakesItsOwnEvents) {
    for (int32_t zoom : {1, 2}) {
        setenv("TUNELOFT_ZOOM", std::to_string(zoom).c_str(), 1);
        C_smart_ptr<C_display> d;
        d.Attach(CreateDisplay(240, 320, 0x700));
        ASSERT_NE(d.Get(), nullptr);
        auto* back = static_cast<uint16_t*>(d->GetBackBuffer());
        for (int32_t i = 0; i < 240 * 320; ++i)
            back[i] = uint16_t(i * 37);
        std::vector<C_input_state> inputs;
        C_smart_ptr<C_mini_window> mini;
        mini.Attach(CreateMiniWindow(C_rect(30, 40, 100, 40), d, &Callback, &inputs));
        ASSERT_NE(mini.Get(), nullptr);
        platform::C_popup_window* popup = d->GetHwnd()->GetPopup();
        ASSERT_NE(popup, nullptr);
        const uint32_t id = popup->GetSystemId();
        ASSERT_NE(id, d->GetHwnd()->GetSystemId());
        SDL_Window* w = SDL_GetWindowFromID(id);
        ASSERT_NE(w, nullptr);
        const uint32_t want = SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                              SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY;
        EXPECT_EQ(SDL_GetWindowFlags(w) & want, want);
        EXPECT_STREQ(SDL_GetWindowTitle(w), "Tuneloft");
        int ww = 0, wh = 0, wx = 0, wy = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        EXPECT_EQ(ww, 100 * zoom);
        EXPECT_EQ(wh, 40 * zoom);
        SDL_Rect bounds;
        ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(w), &bounds), 0);
        SDL_GetWindowPosition(w, &wx, &wy);
        EXPECT_EQ(wx, bounds.x + 30 * zoom);
        EXPECT_EQ(wy, bounds.y + 40 * zoom);

        std::vector<uint16_t> front;
        int32_t fw = 0, fh = 0;
        ASSERT_TRUE(popup->ReadFront(front, fw, fh));
        ASSERT_EQ(fw, 100);
        ASSERT_EQ(fh, 40);
        EXPECT_EQ(front[0], 0xffff) << "white until the first draw";
        mini->Draw(C_rect(0, 0, 100, 40));
        ASSERT_TRUE(popup->ReadFront(front, fw, fh));
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 100; ++x)
                ASSERT_EQ(front[size_t(y) * 100 + size_t(x)], back[y * 240 + x])
                    << x << "," << y << " zoom " << zoom;

        mini->SetPosition(-10, 250);
        SDL_GetWindowPosition(w, &wx, &wy);
        EXPECT_EQ(wx, bounds.x - 10 * zoom);
        EXPECT_EQ(wy, bounds.y + 250 * zoom);
        int32_t px, py;
        popup->GetPosition(px, py);
        EXPECT_EQ(px, -10);
        EXPECT_EQ(py, 250);

        PushButton(SDL_MOUSEBUTTONDOWN, id, 10 * zoom, 20 * zoom);
        PushMotion(id, 11 * zoom, 21 * zoom, 0); // no button held: not a pen move
        PushMotion(id, -4 * zoom, 22 * zoom, SDL_BUTTON_LMASK);
        PushButton(SDL_MOUSEBUTTONUP, id, 12 * zoom, 23 * zoom);
        PushButton(SDL_MOUSEBUTTONDOWN, id, 12 * zoom, 23 * zoom, 2);
        SDL_Event key = {};
        key.type = SDL_KEYDOWN;
        key.key.windowID = id;
        key.key.keysym.sym = SDLK_RETURN;
        SDL_PushEvent(&key);
        EXPECT_EQ(d->PopKey(nullptr), 0u) << "keys of the mini window are ignored";
        EXPECT_EQ(d->TakePointerEvents(), 0u) << "its pen events are not the main window's";
        ASSERT_EQ(inputs.size(), 4u);
        EXPECT_EQ(inputs[0].pen_events, uint32_t(C_display::POINTER_DOWN));
        EXPECT_EQ(inputs[0].pen_x, 10);
        EXPECT_EQ(inputs[0].pen_y, 20);
        EXPECT_EQ(inputs[1].pen_events, uint32_t(C_display::POINTER_MOVE));
        EXPECT_EQ(inputs[1].pen_x, -4);
        EXPECT_EQ(inputs[2].pen_events, uint32_t(C_display::POINTER_UP));
        EXPECT_FALSE(inputs[2].double_tap);
        EXPECT_TRUE(inputs[3].double_tap);

        mini = nullptr;
        EXPECT_EQ(SDL_GetWindowFromID(id), nullptr) << "the last release destroys the window";
        EXPECT_EQ(d->GetHwnd()->GetPopup(), nullptr);
        // Late clicks on the gone window are dropped; input of no window still goes to the main one.
        PushButton(SDL_MOUSEBUTTONDOWN, id, 5, 5);
        PushButton(SDL_MOUSEBUTTONUP, id, 5, 5);
        d->PopKey(nullptr);
        EXPECT_EQ(d->TakePointerEvents(), 0u);
        PushButton(SDL_MOUSEBUTTONDOWN, 0, 5, 5);
        d->PopKey(nullptr);
        EXPECT_EQ(d->TakePointerEvents(), uint32_t(C_display::POINTER_DOWN));
        EXPECT_EQ(inputs.size(), 4u);
    }
}

TEST_F(SdlMiniWindowTest, ExposeRedrawsAndCloseRestoresTheMainWindow) {
    C_smart_ptr<C_display> d;
    d.Attach(CreateDisplay(240, 320, 0x700));
    ASSERT_NE(d.Get(), nullptr);
    std::vector<C_input_state> inputs;
    C_smart_ptr<C_mini_window> mini;
    mini.Attach(CreateMiniWindow(C_rect(0, 0, 60, 30), d, &Callback, &inputs));
    ASSERT_NE(mini.Get(), nullptr);
    platform::C_popup_window* popup = d->GetHwnd()->GetPopup();
    static_cast<uint16_t*>(d->GetBackBuffer())[29 * 240 + 31] = 0x1234;
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = popup->GetSystemId();
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&e);
    d->GetHwnd()->Minimize();
    EXPECT_EQ(d->PopKey(nullptr), 0u);
    EXPECT_FALSE(d->GetHwnd()->IsActive());
    std::vector<uint16_t> front;
    int32_t fw, fh;
    ASSERT_TRUE(popup->ReadFront(front, fw, fh));
    EXPECT_EQ(front[29 * 60 + 31], 0x1234) << "an expose redraws the window";

    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    EXPECT_EQ(d->PopKey(nullptr), 0u) << "its close request is not the main window's escape";
    d->PopKey(nullptr); // the restore the request pushed
    EXPECT_TRUE(d->GetHwnd()->IsActive()) << "the close request restores the main window";
    EXPECT_TRUE(inputs.empty());
}

} // namespace
