// Tests of popup menus and message and question boxes, driven by scripted keys and pen.
#include <gtest/gtest.h>

#include <algorithm>

#include "text_ids.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui_fixture.h"

namespace {

// Plays keys and pen events into popup menus and message boxes on a 240 x 320 screen, one input
// state per call, and checks what each call leaves behind. For a menu that is the returned
// command, with -1 for none, and the caller's pointer, which is emptied on closing or moved to the
// parent menu. A box lives in the application's current screen, and closing it puts its parent
// back there. Some box tests also read the frame pixels and the log of redraw calls.
constexpr uint32_t kDown = C_display::POINTER_DOWN, kUp = C_display::POINTER_UP;

C_input_state Key(int32_t key) {
    C_input_state in;
    in.key = key;
    return in;
}

// The event bits can be combined, so one state can carry a press and its release.
C_input_state Pen(uint32_t events, int32_t x, int32_t y) {
    C_input_state in;
    in.pen_events = events;
    in.pen_x = x;
    in.pen_y = y;
    return in;
}

class MenuTest : public test::UiTest {
protected:
    void SetUp() override { Start(240, 320, nullptr, true); }
    // A menu of items with the given flags (ids 171, 172, ...).
    void Make(C_smart_ptr<C_menu>& m, std::initializer_list<uint32_t> flags, C_menu* parent = nullptr) {
        app_->CreateMenu(m, parent);
        // Ids run upwards from here, so the returned command shows which item was chosen: item i
        // gives TXT_COLOUR_SCHEME + i.
        int32_t id = TXT_COLOUR_SCHEME;
        for (uint32_t f : flags)
            m->AddItem(id++, f);
    }
    // Takes the pointer by reference because the call may empty it or make it point to the parent
    // menu.
    int32_t Input(C_smart_ptr<C_menu>& m, C_input_state in) { return app_->MenuInput(m, &in); }
    int32_t Lh() { return app_->GetFontMetrics(app_->normal_font).line_height; }
};

TEST_F(MenuTest, SelectionSkipsDisabledItemsAndWraps) {
    constexpr uint32_t D = C_menu_item::DISABLED;
    struct Case {
        std::initializer_list<uint32_t> flags;
        int32_t laid_out; // selection after LayoutMenu(0)
        // 21 moves up, 23 moves down and 13 chooses. With items 0 and 2 enabled, 23 goes from 0
        // straight to 2.
        int32_t key;
        int32_t after, result;
    } cases[] = {
        {{D, 0, 0}, 1, 21, 2, -1},    // up from the first enabled wraps to the last
        {{0, D, 0, D}, 0, 23, 2, -1}, // down skips the disabled one
        {{0, 0, D}, 0, 21, 1, -1},    // wrapping up skips a disabled last item
        {{D, D}, -1, 23, -1, -1},     // nothing enabled: no endless search
        {{D, D}, -1, 13, -1, -1},     // and nothing to choose
        {{}, -1, 3, -1, -1},          // an empty menu
        {{0, 0}, 0, 13, 0, TXT_COLOUR_SCHEME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        C_smart_ptr<C_menu> m;
        Make(m, c.flags);
        // Asks for item 0; if that one is disabled the selection moves on to the first enabled
        // item, or to -1 when there is none.
        app_->LayoutMenu(m.Get(), 0);
        EXPECT_EQ(m->selected, c.laid_out);
        // A command empties m, so a second reference taken beforehand keeps the menu alive for
        // reading its selection.
        C_smart_ptr<C_menu> keep = m;
        EXPECT_EQ(Input(m, Key(c.key)), c.result);
        EXPECT_EQ(keep->selected, c.after);
        EXPECT_EQ(m.Get() == nullptr, c.result != -1); // a command closes the menu
    }
}

TEST_F(MenuTest, LabelItemsSubmenusAndTheNineteenthItem) {
    C_smart_ptr<C_menu> m;
    Make(m, {0, 0, 0});
    m->AddTextItem(Cstr_w(u"Label"));
    m->AddItem(TXT_HUE, C_menu_item::SUBMENU);
    for (int i = 0; i < 20; i++)
        m->AddItem(TXT_BACK);
    // Five items and twenty more attempts make 25; those past the limit are dropped and the count
    // stays at the cap.
    EXPECT_EQ(m->item_count, C_menu::kMaxItems);
    app_->LayoutMenu(m.Get(), 3);
    EXPECT_EQ(Input(m, Key(22)), -1); // not a submenu
    // A label has no text id to return, so the result is 0x10000 plus its index, here 3.
    EXPECT_EQ(Input(m, Key(13)), 0x10003);
    EXPECT_FALSE(m);
    Make(m, {0});
    m->AddItem(TXT_HUE, C_menu_item::SUBMENU);
    app_->LayoutMenu(m.Get(), 1);
    // A submenu item returns its id but leaves the menu open, which is why the next key gets the
    // same answer.
    EXPECT_EQ(Input(m, Key(30)), TXT_HUE);
    EXPECT_EQ(Input(m, Key(13)), TXT_HUE);
    ASSERT_TRUE(m); // the owner opens the submenu
    C_smart_ptr<C_menu> sub;
    Make(sub, {0, 0}, m.Get());
    app_->LayoutMenu(sub.Get(), 0);
    // The submenu overlaps its parent's right edge by 10 pixels, but is moved left if needed to
    // stay 6 pixels inside the screen.
    EXPECT_EQ(sub->rect.x, std::min(240 - sub->rect.w - 6, m->rect.x + m->rect.w - 10));
    // From here m stands for the open submenu and the test itself no longer holds the parent,
    // which must still come back on the first tap.
    m = sub;
    sub = nullptr;
    // A tap outside the submenu goes back to the parent, a second one closes the menu.
    EXPECT_EQ(Input(m, Pen(kDown, 239, 0)), -1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->item_count, 2);
    EXPECT_EQ(Input(m, Pen(kDown, 239, 0)), -1);
    EXPECT_FALSE(m);
}

TEST_F(MenuTest, PenChoosesTheRowUnderIt) {
    C_smart_ptr<C_menu> m;
    Make(m, {0, C_menu_item::DISABLED, 0});
    m->AddItem(NO_TEXT); // separator
    m->AddItem(TXT_HUE);
    app_->LayoutMenu(m.Get(), 0);
    const C_rect r = m->rect;
    const int32_t lh = Lh(), x = r.x + 10;
    // Four text rows, 4 pixels for the separator, and 6 for the edges, 3 at the top and 3 at the
    // bottom.
    EXPECT_EQ(r.h, 6 + 4 * lh + 4);
    EXPECT_EQ(Input(m, Pen(kDown, x, r.y + 3 + lh + 1)), -1); // disabled row: nothing
    EXPECT_EQ(m->selected, 0);
    // A press on an enabled row only selects it; the command waits for the release.
    EXPECT_EQ(Input(m, Pen(kDown, x, r.y + 3 + 2 * lh + 1)), -1);
    EXPECT_EQ(m->selected, 2);
    EXPECT_EQ(Input(m, Pen(kUp, x, r.y + 3 + 3 * lh + 2)), -1); // the separator
    // The separator's 4 pixels push the last row down, so its second pixel is at 3 + 3 * lh + 4 +
    // 1. Press and release arrive together, so the row is selected and run in one call.
    EXPECT_EQ(Input(m, Pen(kDown | kUp, x, r.y + 3 + 3 * lh + 4 + 1)), TXT_HUE);
    EXPECT_FALSE(m);
}

TEST_F(MenuTest, WidthHasAMinimumAndACap) {
    const C_font_metrics& fm = app_->GetFontMetrics(app_->normal_font);
    C_smart_ptr<C_menu> m;
    Make(m, {0});
    app_->LayoutMenu(m.Get(), 0);
    EXPECT_EQ(m->rect.w, 15 * fm.average_width + 6);
    EXPECT_EQ(m->rect.x, 4);
    EXPECT_EQ(m->rect.y + m->rect.h, 320 - 3); // rows go up from H - 9, 6 pixels of edges
    m->AddTextItem(Cstr_w(u"A very long label that is much wider than the screen of the device"));
    app_->LayoutMenu(m.Get(), 0);
    // The rows are capped at the screen width less 16, and the edges add 6: 240 - 16 + 6 = 230.
    EXPECT_EQ(m->rect.w, 240 - 16 + 6);
}

class BoxTest : public test::UiTest {
protected:
    void SetUp() override { Start(240, 320, nullptr, true); }
    // The cast is unchecked, so call this only while a box is the current screen.
    C_message_box* Box() { return static_cast<C_message_box*>(app_->current_screen.Get()); }
    // Static because the box callbacks are plain functions that get only the application. The
    // tests that count calls reset it first.
    static int calls;
    static void Count(C_application_ui*) { calls++; }
    // Opens the next question from inside the first one's callback, while the input handler of the
    // first is still running.
    static void AskAgain(C_application_ui* app) {
        calls++;
        app->ShowQuestion(TXT_HUE, Cstr_w(u"Again?"), Count, 0, TXT_BACK);
    }
};
int BoxTest::calls = 0;

TEST_F(BoxTest, ErrorBoxHasOnlyTheLeftKeyAndARedBand) {
    C_smart_ptr<C_screen> below;
    below.Attach(new C_screen(SCREEN_PLAYLIST, nullptr));
    // Made current before the error is shown, so the box takes it as its parent and has a screen
    // to return to.
    app_->SetScreen(below.Get());
    app_->ShowError(TXT_COLOUR_SCHEME, Cstr_w(u"Something failed"));
    ASSERT_EQ(app_->current_screen->id, SCREEN_MESSAGE_BOX);
    EXPECT_EQ(Box()->parent.Get(), below.Get());
    EXPECT_EQ(Box()->left_key, 0);
    EXPECT_EQ(Box()->right_key, NO_TEXT);
    EXPECT_EQ(Box()->icon, 0);
    const int32_t x = 2 * app_->GetFontMetrics(app_->normal_font).average_width + 3;
    int red = 0;
    // Counts pure red (0xf800 in 5-6-5) down a single column; more than 5 hits means a band and
    // not a thin line.
    for (int32_t y = 0; y < 320; y++)
        red += Pixels()[y * 240 + x] == 0xf800;
    EXPECT_GT(red, 5);
    C_input_state in = Key(13);
    MessageBoxInput(app_.get(), app_->current_screen.Get(), &in);
    EXPECT_EQ(app_->current_screen.Get(), below.Get());
    // The box covered part of the screen below, so closing it asks for a full redraw.
    EXPECT_EQ(app_->calls.back(), "redraw full");
}

TEST_F(BoxTest, QuestionKeysCloseAndOnlyConfirmationCallsBack) {
    struct Case {
        int32_t key;
        bool closes, called;
    } cases[] = {{3, true, true},   {13, true, true},    {4, true, false},  {27, true, false},
                 {31, true, false}, {'a', false, false}, {21, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        calls = 0;
        // A key that is ignored leaves its box open. Clearing the screen keeps that box from
        // becoming the next one's parent, so that closing leaves no screen at all.
        app_->SetScreen(nullptr);
        app_->ShowQuestion(TXT_HUE, Cstr_w(u"Sure?"), Count, 0, TXT_BACK);
        C_input_state in = Key(c.key);
        QuestionBoxInput(app_.get(), app_->current_screen.Get(), &in);
        EXPECT_EQ(app_->current_screen.Get() == nullptr, c.closes);
        EXPECT_EQ(calls, c.called ? 1 : 0);
    }
}

TEST_F(BoxTest, TappingTheLeftSoftKeyConfirms) {
    calls = 0;
    app_->ShowQuestion(TXT_HUE, Cstr_w(u"Sure?"), Count, 0, TXT_BACK);
    const C_rect& k = app_->soft_keys[0].rect;
    C_input_state in = Pen(kDown, k.x + 2, k.y + 2);
    QuestionBoxInput(app_.get(), app_->current_screen.Get(), &in);
    EXPECT_TRUE(app_->current_screen); // pressed, not yet released
    EXPECT_TRUE(app_->soft_keys[0].pressed);
    in = Pen(kUp, k.x + 2, k.y + 2);
    // The soft key acts on release over the same spot, so the callback has run only after this
    // second call.
    QuestionBoxInput(app_.get(), app_->current_screen.Get(), &in);
    EXPECT_FALSE(app_->current_screen);
    EXPECT_EQ(calls, 1);
}

TEST_F(BoxTest, ACallbackThatAsksAgainLeavesTheNewBoxCurrent) {
    calls = 0;
    app_->ShowQuestion(TXT_HUE, Cstr_w(u"First?"), AskAgain, 0, TXT_BACK);
    C_input_state in = Key(13);
    QuestionBoxInput(app_.get(), app_->current_screen.Get(), &in);
    ASSERT_TRUE(app_->current_screen);
    EXPECT_EQ(app_->current_screen->id, SCREEN_QUESTION_BOX);
    EXPECT_EQ(std::u16string(Box()->message.Text()), u"Again?");
    // The first box must be gone before its callback runs: otherwise it would be the parent of the
    // new box, or closing it afterwards would take the new one down.
    EXPECT_EQ(app_->current_screen->parent.Get(), nullptr);
    EXPECT_EQ(app_->calls.back(), "redraw full");
}

TEST_F(BoxTest, LongMessagesFillTheScreenAndARelayoutPaintsUnderneath) {
    app_->ShowMessage(TXT_HUE, Cstr_w(u"Short"), 0xff8080ff, NO_ICON);
    // A reference from row 1, which the short box in mid-screen does not reach; the long message
    // must change it.
    const uint16_t short_row = Pixels()[1 * 240 + 120];
    std::u16string text;
    for (int i = 0; i < 200; i++)
        text += u"word ";
    app_->ShowMessage(TXT_HUE, Cstr_w(text.c_str()), 0xff8080ff, 52);
    // Box height H - 4: its frame is on row 1.
    EXPECT_NE(Pixels()[1 * 240 + 120], short_row);
    // Forgets the calls made while showing the box, so the next check sees only what the draw
    // itself asks for.
    app_->calls.clear();
    DrawMessageBox(app_.get(), app_->current_screen.Get());
    EXPECT_TRUE(app_->calls.empty()); // only the box
    // A new layout may uncover what was beneath the old box, so the next draw first has the
    // screens below repainted.
    LayoutMessageBox(app_.get(), app_->current_screen.Get());
    DrawMessageBox(app_.get(), app_->current_screen.Get());
    EXPECT_EQ(app_->calls, std::vector<std::string>{"redraw"});
}

TEST_F(BoxTest, ABoxHeldOnlyAsTheCurrentScreenSurvivesItsOwnDraw) {
    app_->ShowMessage(TXT_HUE, Cstr_w(u"Alone"), 0xff8080ff, 0);
    // Only the current-screen pointer holds the box; its first draw swaps that pointer.
    LayoutMessageBox(app_.get(), app_->current_screen.Get());
    // Dropping the last reference during that swap would destroy the box while its own draw is
    // still using it.
    DrawMessageBox(app_.get(), app_->current_screen.Get());
    ASSERT_TRUE(app_->current_screen);
    EXPECT_EQ(app_->current_screen->id, SCREEN_MESSAGE_BOX);
}

} // namespace
