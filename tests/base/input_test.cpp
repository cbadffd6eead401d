// The display as input device: the key routine, the key queue, pen events, the clock, the
// keep-alive and the SDL key table with the quit latch.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "base/display/display_imp.h"
#include "base/platform/clock.h"
#include "base/platform/events.h"
#include "base/platform/headless_window.h"
#include "support/sdl_fixture.h"

namespace {

using platform::C_headless_window;
using platform::C_window_event;

// These tests put events into a window's queue and check what the display turns them into: key
// codes, held bits, pen bits, elapsed time. Pushing changes nothing by itself; the display takes
// events in when PopKey or one of the time delta calls runs, so a test that reads held or pen bits
// needs such a call first. InputTest works on a headless window under a fake clock. SdlInputTest
// sends real SDL events through the key table into the same key routine.
class InputTest : public testing::Test {
protected:
    // Tests also call this in the middle of a loop to get a display without held bits, queued keys
    // or pen state. window_ has to change together with display_, since the new display reads only
    // the new window's events.
    void SetUp() override {
        window_ = new C_headless_window(240, 320);
        display_.Attach(CreateDisplayOnWindow(window_, 240, 320, 0x700));
        ASSERT_NE(display_.Get(), nullptr);
    }
    // Only queues the event. The repeat value travels with the key and comes back through PopKey's
    // pointer.
    void Key(uint32_t vk, bool pressed, uint8_t repeat = 0) {
        window_->Push({platform::WINDOW_KEY, vk, pressed, repeat});
    }
    void Pen(platform::E_window_event kind, int32_t x, int32_t y) {
        window_->Push({kind, 0, false, 0, x, y});
    }
    // The time delta is asked for only because the call takes in the waiting window events; it
    // leaves the key codes queued. It also restarts the delta count.
    void Pump() { display_->GetTimeDelta(); }
    // Every queued key code, oldest first.
    std::vector<uint32_t> Drain() {
        std::vector<uint32_t> keys;
        // PopKey takes in window events itself, so no Pump is needed before this. Code 0 means an
        // empty queue and ends the loop.
        while (uint32_t k = display_->PopKey(nullptr))
            keys.push_back(k);
        return keys;
    }

    // Declared before display_, so the display is created under the fake clock and destroyed
    // before the clock is put back.
    C_fake_tick_scope clock_{5000};
    C_headless_window* window_ = nullptr;
    C_smart_ptr<C_display> display_;
};

TEST_F(InputTest, KeyRoutineTranslatesAndTracksHeldBits) {
    struct {
        uint32_t vk;
        // press_first gives a release something to clear: '5' down sets bit 17, and the row with
        // '5' up then expects 0.
        bool pressed, shift, press_first;
        uint32_t code; // 0: nothing queued
        uint32_t held; // held bits afterwards, shift's own bit left out
    } cases[] = {
        {'A', true, true, false, 65, 0},       {'A', true, false, false, 97, 0},
        {'Z', true, false, false, 'z', 0},     {'5', true, false, false, 53, 1u << 17},
        {'5', false, false, true, 0, 0},       {'0', true, false, false, '0', 1u << 12},
        {115, false, false, false, 2, 0},                                       // F4 queues also on release
        {115, true, false, false, 2, 0},       {112, false, false, true, 0, 0}, // F1 released queues nothing
        {112, true, false, false, 3, 1u << 5}, {113, true, false, false, 4, 1u << 6},
        {114, true, false, false, 1, 0},       {119, true, false, false, '*', 0},
        {120, true, false, false, '#', 0},     {27, true, false, false, 31, 0},
        {37, true, false, false, 20, 1u << 0}, {38, true, false, false, 21, 1u << 1},
        {39, true, false, false, 22, 1u << 2}, {40, true, false, false, 23, 1u << 3},
        {40, false, false, true, 0, 0},        {13, true, false, false, 13, 1u << 4},
        {46, true, false, false, 7, 0},        {8, true, false, false, 8, 0},
        {9, true, false, false, 9, 0},         {18, true, false, false, 18, 0},
        {32, true, false, false, 32, 0},       {17, true, false, false, 17, 1u << 30},
        {0xC1, true, false, false, 128, 0},    {0xC4, true, false, false, 131, 0},
        {0xAF, true, false, false, 133, 1u << 24}, {0xAE, true, false, false, 134, 1u << 25},
        {0xAF, false, false, true, 0, 0},      {0xB2, true, false, false, 135, 0},
        {0xB3, true, false, false, 136, 0},    {0xB0, true, false, false, 137, 0},
        {0xB1, true, false, false, 138, 0},
        {200, true, false, false, 0, 0},       {0, true, false, false, 0, 0}, // "no key" controls no held bit
    };
    for (const auto& c : cases) {
        // A fresh display for each row, or the bits held by earlier rows would show up in later
        // ones.
        SetUp();
        if (c.shift)
            Key(16, true);
        if (c.press_first)
            Key(c.vk, true);
        // Takes in the preparing events and throws their codes away, such as 16 for shift. The
        // held bits they set stay.
        Pump();
        Drain();
        Key(c.vk, c.pressed, 1);
        uint8_t repeat = 0;
        EXPECT_EQ(display_->PopKey(&repeat), c.code) << "key " << c.vk << (c.pressed ? " down" : " up");
        // With nothing queued there is no repeat value to compare.
        if (c.code) {
            EXPECT_EQ(repeat, 1) << "key " << c.vk;
        }
        // Bit 11 is shift's. Masking it lets the shifted 'A' row expect 0 like the unshifted one.
        EXPECT_EQ(display_->GetKeyBits() & ~(1u << 11), c.held)
            << "key " << c.vk << (c.pressed ? " down" : " up");
        // One event may queue one code at most.
        EXPECT_EQ(display_->PopKey(nullptr), 0u);
    }
}

// All four events wait in the window until Drain, so upper or lower case must follow from the
// order of events and not from the state of shift at the end. Releasing shift queues no code of
// its own.
TEST_F(InputTest, ShiftReleaseEndsUpperCase) {
    Key(16, true);
    Key('Q', true);
    Key(16, false);
    Key('Q', true);
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{16, 'Q', 'q'}));
    EXPECT_EQ(display_->GetKeyBits(), 0u);
}

TEST_F(InputTest, FullQueueDropsTheOldestKey) {
    // One key more than the queue's 16 places. Without shift 'A' to 'Q' arrive as 'a' to 'q', and
    // 'a' is the one lost.
    for (uint32_t i = 0; i < 17; ++i)
        Key('A' + i, true);
    Pump();
    // The last key is kept apart from the queue: taking it clears it, yet 'q' still comes out of
    // Drain below.
    EXPECT_EQ(display_->TakeLastKey(), uint32_t('q'));
    EXPECT_EQ(display_->TakeLastKey(), 0u);
    std::vector<uint32_t> expected;
    for (uint32_t i = 1; i < 17; ++i)
        expected.push_back('a' + i);
    EXPECT_EQ(Drain(), expected);
    // The queue goes on working after wrapping.
    Key('C', true);
    Key('D', true);
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{'c', 'd'}));
}

// The close request gives 31, the code of the escape key, behind the 20 of the left key. The left
// key's bit 0 survives it and goes only when ClearKeyBits names it in its mask.
TEST_F(InputTest, CloseRequestQueuesEscapeAndChangesNoHeldBit) {
    Key(37, true);
    window_->Push({platform::WINDOW_CLOSE});
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{20, 31}));
    EXPECT_EQ(display_->GetKeyBits(), 1u);
    display_->ClearKeyBits(1);
    EXPECT_EQ(display_->GetKeyBits(), 0u);
}

TEST_F(InputTest, PenSequences) {
    struct {
        std::vector<C_window_event> events;
        // Down adds 0x1, move 0x100 and up 0x10000, so a full stroke gives 0x10101. A move without
        // a pen down adds nothing and leaves the position at 0,0.
        uint32_t bits;
        int32_t x, y;
        // Set by pen down and ended by pen up. During a drag positions outside the 240 x 320
        // window arrive unclamped, as -3,400 shows.
        bool captured;
    } cases[] = {
        {{{platform::WINDOW_PEN_MOVE, 0, false, 0, 5, 6}}, 0, 0, 0, false},
        {{{platform::WINDOW_PEN_DOWN, 0, false, 0, 10, 20},
          {platform::WINDOW_PEN_MOVE, 0, false, 0, 11, 21},
          {platform::WINDOW_PEN_UP, 0, false, 0, 12, 22}},
         0x10101,
         12,
         22,
         false},
        {{{platform::WINDOW_PEN_DOWN, 0, false, 0, 10, 20},
          {platform::WINDOW_PEN_MOVE, 0, false, 0, -3, 400}},
         0x101,
         -3,
         400,
         true},
        // Losing activation mid-drag ends the drag: later moves add nothing.
        {{{platform::WINDOW_PEN_DOWN, 0, false, 0, 10, 20},
          {platform::WINDOW_ACTIVATE, 0, false},
          {platform::WINDOW_PEN_MOVE, 0, false, 0, 30, 40}},
         0x1,
         10,
         20,
         true},
    };
    for (const auto& c : cases) {
        SetUp();
        // All events go in before the single Pump, so the bits must add up over them instead of
        // showing just the last.
        for (const auto& e : c.events)
            window_->Push(e);
        Pump();
        EXPECT_EQ(display_->TakePointerEvents(), c.bits) << "case " << (&c - cases);
        // Taking the pen bits clears them; the position stays readable afterwards.
        EXPECT_EQ(display_->TakePointerEvents(), 0u);
        int32_t x, y;
        display_->GetPointerPos(x, y);
        EXPECT_EQ(x, c.x) << "case " << (&c - cases);
        EXPECT_EQ(y, c.y) << "case " << (&c - cases);
        EXPECT_EQ(window_->captured(), c.captured) << "case " << (&c - cases);
    }
}

TEST_F(InputTest, TimeDeltaCapsAndCountsFromTheLastCall) {
    // Time counts from the display's creation, not from the tick count of 5000.
    EXPECT_EQ(display_->GetTime(), 0u);
    clock_.Advance(250);
    EXPECT_EQ(display_->GetTime(), 250u);
    // 250 ms have passed and 100 are reported. The other 150 are dropped, not carried over, so the
    // next call sees just the 30 that follow.
    EXPECT_EQ(display_->GetTimeDeltaMax(100), 100u);
    clock_.Advance(30);
    EXPECT_EQ(display_->GetTimeDeltaMax(100), 30u) << "counts from the first call's time";
    clock_.Advance(100);
    EXPECT_EQ(display_->GetTimeDeltaMax(100), 100u);
    clock_.Advance(7);
    // The capped and the uncapped call share one starting point, so this counts from the last
    // capped call.
    EXPECT_EQ(display_->GetTimeDelta(), 7u);

    // Across the wrap of the tick count.
    clock_.Set(0xFFFFFFF0u);
    // The new display starts at tick 0xFFFFFFF0. Advancing by 0x20 wraps the count to 0x10, and
    // the unsigned difference is still 0x20. GetTime does not use up the delta, so both calls
    // report it.
    SetUp();
    clock_.Advance(0x20);
    EXPECT_EQ(display_->GetTime(), 0x20u);
    EXPECT_EQ(display_->GetTimeDelta(), 0x20u);
}

TEST_F(InputTest, KeepAliveInhibitsTheScreenSaverOnlyOnChange) {
    EXPECT_TRUE(window_->inhibited()) << "on from creation";
    // Creation may already have counted as a change, so the checks are relative to this number.
    int changes = window_->inhibit_changes();
    display_->SetKeepAlive(1);
    EXPECT_EQ(window_->inhibit_changes(), changes);
    display_->SetKeepAlive(0);
    EXPECT_FALSE(window_->inhibited());
    display_->SetKeepAlive(0x100); // compared as a byte: still off
    EXPECT_EQ(window_->inhibit_changes(), changes + 1);
    // A low byte other than 0 means on; the value need not be 1.
    display_->SetKeepAlive(5);
    EXPECT_TRUE(window_->inhibited());
}

// The SDL pump: SDL key codes through the key table, and a quit met inside PopKey.
class SdlInputTest : public test::SdlDummyVideoTest {
protected:
    // The override replaces the base class's SetUp, so it has to call it, and before a display is
    // created on SDL.
    void SetUp() override {
        test::SdlDummyVideoTest::SetUp();
        display_.Attach(CreateDisplay(240, 320, 0x700));
        ASSERT_NE(display_.Get(), nullptr);
    }
    // Only the key code is filled in, so the table must work from keysym.sym and not from a scan
    // code. SDL copies the event into its queue, so the local one may go.
    void Key(SDL_Keycode key, bool down, bool repeat = false) {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        // The event names the display's own window as its target.
        e.key.windowID = display_->GetHwnd()->GetSystemId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
    C_smart_ptr<C_display> display_;
};

TEST_F(SdlInputTest, SdlKeysReachTheKeyRoutine) {
    struct {
        SDL_Keycode key;
        uint32_t code;
    } cases[] = {
        {SDLK_a, 'a'},       {SDLK_7, '7'},     {SDLK_KP_5, '5'},    {SDLK_KP_0, '0'}, {SDLK_RETURN, 13},
        {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 31}, {SDLK_BACKSPACE, 8}, {SDLK_LEFT, 20},  {SDLK_DOWN, 23},
        {SDLK_DELETE, 7},    {SDLK_F1, 3},      {SDLK_F2, 4},        {SDLK_F3, 1},     {SDLK_F4, 2},
        {SDLK_F8, '*'},      {SDLK_F9, '#'},    {SDLK_F5, 128},      {SDLK_F6, 129},   {SDLK_F7, 130},
        {SDLK_F10, 131},     {SDLK_RCTRL, 17},  {SDLK_LALT, 18},     {SDLK_F12, 0},
        {SDLK_VOLUMEUP, 133}, {SDLK_VOLUMEDOWN, 134}, {SDLK_AUDIOSTOP, 135}, {SDLK_AUDIOPLAY, 136},
        {SDLK_AUDIONEXT, 137}, {SDLK_AUDIOPREV, 138},
    };
    // One display serves all rows, so each must leave an empty queue and no held bit for the next.
    // Press and release are both sent before the first PopKey.
    for (const auto& c : cases) {
        Key(c.key, true);
        Key(c.key, false);
        uint32_t code = display_->PopKey(nullptr);
        EXPECT_EQ(code, c.code) << SDL_GetKeyName(c.key);
        if (c.key == SDLK_F4) { // F4 also queues on release
            EXPECT_EQ(display_->PopKey(nullptr), 2u);
        }
        EXPECT_EQ(display_->PopKey(nullptr), 0u) << SDL_GetKeyName(c.key);
        // Shows that the release went through the same translation as the press: SDLK_KP_5 sets
        // bit 17 going down and must clear it coming up.
        EXPECT_EQ(display_->GetKeyBits(), 0u) << SDL_GetKeyName(c.key) << " still held";
    }
}

TEST_F(SdlInputTest, HeldShiftAndRepeatFromEvents) {
    Key(SDLK_RSHIFT, true);
    Key(SDLK_a, true);
    Key(SDLK_a, true, true);
    // Neither 0 nor 1, so the checks below prove that PopKey wrote the value.
    uint8_t repeat = 9;
    EXPECT_EQ(display_->PopKey(&repeat), 16u);
    EXPECT_EQ(display_->PopKey(&repeat), 65u);
    EXPECT_EQ(repeat, 0);
    EXPECT_EQ(display_->PopKey(&repeat), 65u);
    EXPECT_EQ(repeat, 1);
    EXPECT_EQ(display_->GetKeyBits(), uint32_t(C_display::HELD_SHIFT));
}

// The two volume keys hold bits 24 and 25, together 0x3000000. Releasing one must leave the
// other's bit alone. GetTimeDelta is called to take the events in before the bits are read.
TEST_F(SdlInputTest, HeldVolumeKeysFromEvents) {
    Key(SDLK_VOLUMEUP, true);
    Key(SDLK_VOLUMEDOWN, true);
    display_->GetTimeDelta();
    EXPECT_EQ(display_->GetKeyBits(), 0x3000000u);
    Key(SDLK_VOLUMEUP, false);
    display_->GetTimeDelta();
    EXPECT_EQ(display_->GetKeyBits(), 0x2000000u);
}

TEST_F(SdlInputTest, QuitTakenOutByInnerPumpsIsLatched) {
    for (int inner = 0; inner < 2; ++inner) {
        // The latch outlasts a round; without this reset the second would pass on the first one's
        // quit.
        platform::ResetQuitForTest();
        SDL_Event e = {};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        if (inner == 0)
            display_->PopKey(nullptr);
        else
            display_->GetTimeDeltaMax(0);
        // The quit event has left SDL's queue by now, so the latch is the only trace of it.
        EXPECT_TRUE(platform::IsQuitRequested()) << (inner == 0 ? "PopKey" : "GetTimeDeltaMax");
    }
}

} // namespace
