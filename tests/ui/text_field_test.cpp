// Tests of the text fields: the own-drawn field's keys and caret tick, the edit field fed through the
// display (headless window and real SDL events under the dummy video driver), the key routing while a
// field is active, activation, drawing, scrolling and the pen.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "base/display/display.h"
#include "base/platform/edit_control.h"
#include "base/platform/sdl_window.h"
#include "support/golden.h"
#include "support/sdl_fixture.h"
#include "ui/edit_field.h"
#include "ui/text_field.h"
#include "ui_fixture.h"

using platform::C_window_event;

namespace {

std::string Units(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : "<" + std::to_string(unsigned(c)) + ">";
    return out;
}

constexpr int32_t kShift = int32_t(C_display::HELD_SHIFT);

// A frame's key, with Shift held when shift is set.
C_input_state KeyInput(int32_t key, bool shift = false, int32_t elapsed = 0) {
    C_input_state in;
    in.key = key;
    // Shift travels in the held-key bits, apart from the key code, so the same code can be sent
    // with and without it.
    in.held_keys = shift ? uint32_t(kShift) : 0;
    in.elapsed = elapsed;
    return in;
}

// The default for shift lets the tables write a plain key as {'x'} and an extending one as {L,
// true}.
struct C_key {
    int32_t key;
    bool shift = false;
};

// Own-drawn editing: (text, maximum, mode, caret, anchor, keys) to (text, caret, anchor).
TEST(TextField, KeysEditTheText) {
    constexpr int32_t L = C_display::KEY_LEFT, R = C_display::KEY_RIGHT, DEL = C_display::KEY_DELETE;
    struct C_case {
        const char* name;
        std::u16string text;
        // 0 asks for no particular limit; SetText then sets the maximum to 1000.
        int32_t maximum;
        // 0 leaves letters as typed, 1 makes them upper-case, and 4 capitalises the first letter
        // of a sentence.
        uint32_t mode;
        int32_t caret, anchor; // -1: as SetText leaves them
        std::vector<C_key> keys;
        std::u16string want;
        int32_t want_caret, want_anchor;
    };
    // clang-format off
    const C_case cases[] = {
        {"typing after SetText replaces all", u"abc", 0, 0, -1, -1, {{'x'}}, u"x", 1, 1},
        {"sentence capitals", u"", 0, 4, -1, -1, {{'h'}, {'i'}, {'.'}, {' '}, {'o'}, {'k'}}, u"Hi. Ok", 6, 6},
        {"sentence capitals after ! and a line start", u"a!", 0, 4, -1, -1, {{R}, {' '}, {'b'}}, u"a! B", 4, 4},
        {"no capital inside a sentence", u"ab", 0, 4, 2, 2, {{' '}, {'c'}}, u"ab c", 4, 4},
        {"upper-case mode", u"", 0, 1, -1, -1, {{'a'}, {'1'}}, u"A1", 2, 2},
        {"as typed", u"", 0, 0, -1, -1, {{'a'}}, u"a", 1, 1},
        {"the maximum under typing", u"ab", 3, 0, 2, 2, {{'c'}, {'d'}}, u"abc", 3, 3},
        {"typing over a selection at the maximum", u"abc", 3, 0, 3, 2, {{'x'}}, u"abx", 3, 3},
        {"Delete at 0 does nothing", u"abc", 0, 0, 0, 0, {{DEL}}, u"abc", 0, 0},
        {"Delete takes the unit before the caret", u"abc", 0, 0, 2, 2, {{DEL}}, u"ac", 1, 1},
        {"Delete takes the selection", u"abcd", 0, 0, 1, 3, {{DEL}}, u"ad", 1, 1},
        {"Left at 0 wraps to the end", u"abc", 0, 0, 0, 0, {{L}}, u"abc", 3, 3},
        {"Right at the end wraps to 0", u"abc", 0, 0, 3, 3, {{R}}, u"abc", 0, 0},
        {"Left ends a selection at its start", u"abcd", 0, 0, 3, 1, {{L}}, u"abcd", 1, 1},
        {"Right ends a selection at its end", u"abcd", 0, 0, 1, 3, {{R}}, u"abcd", 3, 3},
        {"Shift extends", u"abcd", 0, 0, 2, 2, {{L, true}, {L, true}}, u"abcd", 0, 2},
        {"Enter inserts nothing", u"ab", 0, 0, 2, 2, {{13}}, u"ab", 2, 2},
    };
    // clang-format on
    for (const C_case& c : cases) {
        // Each case gets a new field with no application behind it, so key handling has to work on
        // the field's own state alone.
        C_text_field field(nullptr, 0, 0, 0);
        // SetText puts the caret at the end and the anchor at 0, which selects the whole text.
        // That is why typing "x" over "abc" leaves just "x" unless the case sets a selection, and
        // why SetSelection has to come after this call.
        field.SetText(c.text.c_str(), c.maximum);
        field.SetMode(7, c.mode);
        if (c.caret >= 0)
            field.SetSelection(c.caret, c.anchor);
        // The keys build on one another. For "Shift extends" the caret goes 2, 1, 0 while the
        // anchor stays at 2. For "a!" the first Right ends the selection at 2, the blank moves the
        // caret to 3, and 'b' then starts a sentence and becomes 'B'.
        for (const C_key& k : c.keys) {
            bool changed = false;
            C_input_state in = KeyInput(k.key, k.shift);
            field.HandleKey(&in, changed);
        }
        // The maximum counts what is left once the selection is gone: "abc" with "c" selected and
        // a maximum of 3 has two units left, so 'x' fits and gives "abx".
        EXPECT_EQ(Units(field.text), Units(c.want)) << c.name;
        EXPECT_EQ(field.caret, c.want_caret) << c.name;
        EXPECT_EQ(field.anchor, c.want_anchor) << c.name;
    }
}

TEST(TextField, ConstructionSetTextAndResults) {
    C_text_field field(nullptr, C_text_field::FLAG_PASSWORD, 1, TEXT_BOLD);
    EXPECT_EQ(field.mode, 4u);
    EXPECT_EQ(field.input_flags, 7u);
    EXPECT_TRUE(field.focused);
    // This is the maximum before the first SetText; that call replaces it, with 1000 when it is
    // given 0.
    EXPECT_EQ(field.maximum, 100);
    EXPECT_TRUE(field.password);
    EXPECT_EQ(field.Reserved9(), 0);
    EXPECT_EQ(Units(field.GetShownText().Text()), "");

    // Six units against a maximum of 4: the text is cut at its end to "abcd", and the caret is
    // placed after the cut text, at 4 and not at 6.
    field.SetText(u"abcdef", 4);
    EXPECT_EQ(Units(field.text), "abcd");
    EXPECT_EQ(field.caret, 4);
    EXPECT_EQ(field.anchor, 0);
    // A password field shows one star for each unit and keeps the real text in its text member.
    EXPECT_EQ(Units(field.GetShownText().Text()), "****");
    field.SetText(u"x", 0);
    EXPECT_EQ(field.maximum, 1000);

    bool changed = false, del = false;
    C_input_state enter = KeyInput(13), held = KeyInput(35, true), free = KeyInput(42);
    // Enter is reported to the caller by the return value and leaves the text alone, so changed
    // stays false.
    EXPECT_EQ(field.HandleKey(&enter, changed), '\n');
    EXPECT_FALSE(changed);
    EXPECT_EQ(field.HandleKey(&held, changed), 1);
    EXPECT_EQ(field.HandleKey(&free, changed), 0);
    C_input_state del_key = KeyInput(C_display::KEY_DELETE);
    // Delete gives no character, hence the 0; the second argument is what tells it apart from a
    // key that means nothing.
    EXPECT_EQ(field.TranslateKey(&del_key, del), 0);
    EXPECT_TRUE(del);
}

TEST(TextField, InsertTextKeepsTheMaximumAndLatin1) {
    C_text_field field(nullptr, 0, 0, 0);
    field.SetText(u"abXYcd", 7);
    // The two selected units make room before the new ones are counted: 6 - 2 + 3 = 7, exactly the
    // maximum. The Cyrillic letter has no place in Latin-1 and becomes '?', while e-acute stays as
    // 233. The caret lands behind the insertion at 2 + 3 = 5.
    field.SetSelection(4, 2); // "XY"
    // Set by hand to show that inserting does not scroll the field; the value is unchanged
    // afterwards.
    field.first_visible = 5;
    field.InsertText(u"\u00E9\u0451!", true);
    EXPECT_EQ(Units(field.text), "ab<233>?!cd");
    EXPECT_EQ(field.caret, 5);
    EXPECT_EQ(field.anchor, 5);
    EXPECT_EQ(field.first_visible, 5);

    field.SetSelection(5, 5);
    field.InsertText(u"1234", false); // room for none: 7 already
    EXPECT_EQ(Units(field.text), "ab<233>?!cd");
    field.SetText(u"ab", 4);
    field.SetSelection(1, 1);
    field.first_visible = 2;
    // With two units present and a maximum of 4 there is room for two more, so "xyz" is cut to
    // "xy" instead of being refused, and the caret moves from 1 to 3.
    field.InsertText(u"xyz", false);
    EXPECT_EQ(Units(field.text), "axyb");
    EXPECT_EQ(field.caret, 3);
    EXPECT_EQ(field.first_visible, 2);
}

// The caret blinks every 300 ms while focused and stops, on, 10 s after the last key.
TEST(TextField, CaretTickByElapsedTime) {
    C_text_field field(nullptr, 0, 0, 0);
    struct C_step {
        int32_t elapsed;
        bool redraw, caret_on;
    };
    // The running idle time is 299, 300, 600, 750, 9750, 9999 and 10000. A toggle starts the blink
    // time again at 0 and drops what was left over: after the 9000 step the next 249 ms do not
    // toggle, though 9150 + 249 since the toggle before it would have passed another multiple of
    // 300.
    const C_step steps[] = {
        {299, false, true},  {1, true, false},    {300, true, true},
        {150, false, true},  {9000, true, false}, // past one blink: one toggle per tick
        {249, false, false}, {1, true, true},     // idle reached exactly at 10000: on, and stays
        {300, false, true},  {5000, false, true},
    };
    for (const C_step& s : steps) {
        EXPECT_EQ(field.TickCaret(s.elapsed), s.redraw) << s.elapsed;
        EXPECT_EQ(field.caret_on, s.caret_on) << s.elapsed;
    }
    // The time-out leaves the idle time at 0 and later ticks do not count it up again, so the
    // caret rests until the timers are restarted.
    EXPECT_EQ(field.idle_ms, 0);

    // Unfocused: no blinking, but the idle time-out still ends on.
    field.RestartTimers();
    // 600 ms would be two blinks for a focused field. Together with the 9400 ms below they make
    // exactly 10000, and that tick asks for a redraw even though the caret was on already.
    field.focused = false;
    EXPECT_FALSE(field.TickCaret(600));
    EXPECT_TRUE(field.caret_on);
    EXPECT_TRUE(field.TickCaret(9400));
    EXPECT_TRUE(field.caret_on);
}

// One frame: the queued keys are collected, then the field takes the model's state.
void RunFrame(C_display* display, C_edit_field* field, std::vector<uint32_t>& keys) {
    // The queue is drained until PopKey gives 0, and before HandleKey, so the events of this frame
    // have reached the model when the field copies its state. The keys are appended, and the
    // caller clears the vector when it wants one frame's keys.
    while (uint32_t k = display->PopKey())
        keys.push_back(k);
    // No key is put in here: an edit field's typing comes through the display and the model, not
    // through the input state.
    C_input_state in;
    bool changed = false;
    field->HandleKey(&in, changed);
}

// Edit fields on an application with a headless display: events pushed into its window.
class EditFieldTest : public test::UiTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(platform::InitVideo()); }
    static void TearDownTestSuite() { platform::QuitVideo(); }

    void TearDown() override {
        // The field was created on the application, so it is released before the base class takes
        // its fixture down.
        field_ = nullptr;
        test::UiTest::TearDown();
    }

    C_edit_field* Make(uint32_t flags, const char16_t* text = u"", int32_t maximum = 0) {
        // The new field is created before Attach lets go of the previous one. For a moment both
        // exist, and the new one has already taken over as the active field.
        field_.Attach(CreateEditField(app_.get(), flags, 0, 0));
        field_->SetText(text, maximum);
        // The fixture keeps the reference; the pointer is good until the next Make or until field_
        // is cleared.
        return field_.Get();
    }
    // vk is a virtual-key code: 8 is Backspace, 13 Return, 16 Shift, 27 Escape, 35 End, 36 Home,
    // 37 to 40 the arrows and 46 Delete.
    static C_window_event Key(uint32_t vk, bool down = true, uint32_t mods = 0) {
        return {platform::WINDOW_KEY, vk, down, 0, 0, 0, mods};
    }
    // Typed characters come as UTF-8 in an event of their own, separate from key presses, so
    // "\xC3\xA9" is a single e-acute.
    static C_window_event Text(const char* utf8) {
        C_window_event e{platform::WINDOW_TEXT};
        e.text = utf8;
        return e;
    }
    // Pushes a press and release (or the text), pumps, and takes the field's frame.
    void Send(const C_window_event& e) {
        window_->Push(e);
        // A key gets its release with the same modifiers, so no key stays down for the next event.
        // Text and the close request have no release.
        if (e.kind == platform::WINDOW_KEY)
            window_->Push(Key(e.key, false, e.modifiers));
        Frame();
    }
    void Frame() { RunFrame(app_->GetDisplay(), field_.Get(), keys_); }

    C_smart_ptr<C_edit_field> field_;
    std::vector<uint32_t> keys_;
};

// The modifiers are carried by each key event, so Ctrl+C needs no separate press of Ctrl.
constexpr uint32_t kCtrl = platform::EDIT_MOD_CTRL, kShiftMod = platform::EDIT_MOD_SHIFT;

// Editing through the display: (flags, text, caret, anchor, events) to (text, caret, anchor).
TEST_F(EditFieldTest, EditingThroughTheDisplay) {
    Start(240, 320);
    struct C_case {
        const char* name;
        // 1 takes digits only and 4 makes the field multi-line; 0 is a plain single line.
        uint32_t flags;
        std::u16string text;
        int32_t maximum, caret, anchor; // caret -1: as SetText leaves it
        std::vector<C_window_event> events;
        std::u16string want;
        int32_t want_caret, want_anchor;
    };
    // clang-format off
    const C_case cases[] = {
        {"typing after SetText replaces all", 0, u"abc", 0, -1, -1, {Text("x")}, u"x", 1, 1},
        {"typed e-acute", 0, u"ab", 0, 1, 1, {Text("\xC3\xA9")}, u"a\u00E9b", 2, 2},
        {"the model does not capitalise", 0, u"", 0, -1, -1, {Text("h"), Text("i")}, u"hi", 2, 2},
        {"Backspace at 0", 0, u"abc", 0, 0, 0, {Key(8)}, u"abc", 0, 0},
        {"Shift+End", 0, u"abc", 0, 1, 1, {Key(35, true, kShiftMod)}, u"abc", 3, 1},
        {"Home", 0, u"abc", 0, 2, 2, {Key(36)}, u"abc", 0, 0},
        {"Ctrl+C then Ctrl+V", 0, u"ab", 0, -1, -1, {Key('C', true, kCtrl), Key(35), Key('V', true, kCtrl)},
         u"abab", 4, 4},
        {"Ctrl+Z", 0, u"ab", 0, 2, 2, {Text("c"), Key('Z', true, kCtrl)}, u"ab", 2, 2},
        {"digits only refuses typed letters", 1, u"", 0, -1, -1, {Text("a"), Text("7")}, u"7", 1, 1},
        {"the maximum under typing", 0, u"ab", 3, 2, 2, {Text("c"), Text("d")}, u"abc", 3, 3},
        {"Return inserts a line feed in a multi-line field", 4, u"ab", 0, 1, 1, {Key(13)}, u"a\nb", 2, 2},
        {"Return inserts nothing in a single-line field", 0, u"ab", 0, 1, 1, {Key(13)}, u"ab", 1, 1},
    };
    // clang-format on
    for (const C_case& c : cases) {
        // The application and the clipboard are shared by the cases, but each one has a new field
        // and with it a new model, so undo starts empty.
        Make(c.flags, c.text.c_str(), c.maximum);
        if (c.caret >= 0)
            field_->SetSelection(c.caret, c.anchor);
        // Each event has its own frame here. In the copy and paste case "ab" is selected from
        // SetText, End drops the selection at 2, and the paste then appends to give "abab" with
        // the caret at 4.
        for (const C_window_event& e : c.events)
            Send(e);
        EXPECT_EQ(Units(field_->text), Units(c.want)) << c.name;
        EXPECT_EQ(field_->caret, c.want_caret) << c.name;
        EXPECT_EQ(field_->anchor, c.want_anchor) << c.name;
        // The field's text is a copy taken from the model in HandleKey; comparing both shows that
        // they have not drifted apart.
        EXPECT_EQ(Units(field_->GetControl().GetText()), Units(c.want)) << c.name;
    }
}

TEST_F(EditFieldTest, PasteKeepsDigitsOnlyAndTheMaximum) {
    Start(240, 320);
    struct C_case {
        uint32_t flags;
        int32_t maximum;
        const char16_t* clip;
        // Pasting filters unit by unit: "a1b2" after "9" gives "912", and "abc" leaves "9" as it
        // was. With a maximum of 4 there is room for three units, so "cdef" is cut to "cde".
        const char16_t* want;
    } cases[] = {
        {1, 0, u"abc", u"9"},
        {1, 0, u"a1b2", u"912"},
        {0, 4, u"cdef", u"9cde"},
    };
    for (const C_case& c : cases) {
        Make(c.flags, u"9", c.maximum);
        // Without this the "9" would still be selected from SetText and the paste would replace
        // it.
        field_->SetSelection(1, 1);
        ASSERT_TRUE(platform::SetClipboardText(c.clip));
        Send(Key('V', true, kCtrl));
        EXPECT_EQ(Units(field_->text), Units(c.want)) << Units(c.clip);
    }
    // A digits-only field's keys give no letters, nor a line feed in a single line.
    Make(1);
    bool del = false;
    C_input_state letter = KeyInput('a'), digit = KeyInput('5'), enter = KeyInput(13);
    EXPECT_EQ(field_->TranslateKey(&letter, del), 0);
    EXPECT_EQ(field_->TranslateKey(&digit, del), '5');
    EXPECT_EQ(field_->TranslateKey(&enter, del), 0);
    Make(4);
    EXPECT_EQ(field_->TranslateKey(&enter, del), '\n');
}

TEST_F(EditFieldTest, ClipboardRoundTripAndPasswordRefusal) {
    Start(240, 320);
    Make(0, u"hello");
    // The whole text is selected after SetText, so the cut takes all of it. The first paste leaves
    // the caret behind "hello" with nothing selected, and the second therefore appends.
    Send(Key('X', true, kCtrl));
    EXPECT_EQ(Units(field_->text), "");
    EXPECT_EQ(Units(platform::GetClipboardText()), "hello");
    Send(Key('V', true, kCtrl));
    Send(Key('V', true, kCtrl));
    EXPECT_EQ(Units(field_->text), "hellohello");

    // A known text on the clipboard makes a refused copy visible: it must still be there after
    // both keys, although all of "secret" is selected.
    ASSERT_TRUE(platform::SetClipboardText(u"kept"));
    Make(C_text_field::FLAG_PASSWORD, u"secret");
    Send(Key('C', true, kCtrl));
    Send(Key('X', true, kCtrl));
    EXPECT_EQ(Units(platform::GetClipboardText()), "kept");
    EXPECT_EQ(Units(field_->text), "secret");
}

// The model's text is cut to the field's maximum, so the field never holds more.
TEST_F(EditFieldTest, TextFromTheModelIsCutToTheMaximum) {
    Start(240, 320);
    Make(0, u"", 3);
    // The model's own limit is lifted so that all six letters get into it; the cut to 3 then has
    // to happen where the field takes the text over.
    field_->GetControl().SetLimit(0);
    field_->GetControl().OnTextInput("abcdef");
    Frame();
    EXPECT_EQ(Units(field_->text), "abc");
    // The model's caret stands behind the sixth letter, so caret and anchor have to be brought
    // back into the cut text as well.
    EXPECT_LE(field_->caret, 3);
    EXPECT_LE(field_->anchor, 3);
}

TEST_F(EditFieldTest, HandleKeyReportsChangesOnce) {
    Start(240, 320);
    Make(0, u"ab");
    C_input_state in;
    // changed starts as true so that the check below proves HandleKey writes the flag even when
    // there is nothing to report.
    bool changed = true, sel = false, blink = false;
    field_->HandleKey(&in, changed, &sel, &blink);
    EXPECT_FALSE(changed); // SetText clears it
    window_->Push(Text("c"));
    // The key itself is of no interest; the call gets the pushed text to the model. RunFrame is
    // not used because it keeps the flags to itself.
    app_->GetDisplay()->PopKey();
    field_->HandleKey(&in, changed, &sel, &blink);
    EXPECT_TRUE(changed);
    // The letter replaces the selected "ab", so the caret goes from 2 to 1 and the anchor from 0
    // to 1.
    EXPECT_TRUE(sel);
    field_->HandleKey(&in, changed, &sel, &blink);
    EXPECT_FALSE(changed);
    // One full blink period, which is enough for a toggle without any new key.
    in.elapsed = 300;
    field_->HandleKey(&in, changed, &sel, &blink);
    EXPECT_TRUE(blink);
}

// Where keys go while a field is active: (multi-line, event) to (queued keys, field text).
TEST_F(EditFieldTest, KeyRouting) {
    Start(240, 320);
    struct C_case {
        const char* name;
        // When field is false the edit field still exists but is deactivated, so keys go to the
        // application as if there were none.
        bool field, multi_line;
        C_window_event event;
        std::vector<uint32_t> want_keys;
        std::u16string want_text;
    };
    const C_window_event close{platform::WINDOW_CLOSE};
    // clang-format off
    const C_case cases[] = {
        {"Return, single line", true, false, Key(13), {13}, u"ab"},
        {"Return, multi-line", true, true, Key(13), {}, u"a\nb"},
        {"Up, single line", true, false, Key(38), {C_display::KEY_UP}, u"ab"},
        {"Down, multi-line", true, true, Key(40), {C_display::KEY_DOWN}, u"ab"},
        {"F1", true, false, Key(112), {C_display::KEY_SOFT_LEFT}, u"ab"},
        {"F5 (application key 1)", true, false, Key(0xC1), {C_display::KEY_APP_1}, u"ab"},
        {"volume up", true, false, Key(0xAF), {C_display::KEY_VOLUME_UP}, u"ab"},
        {"media next", true, true, Key(0xB0), {C_display::KEY_MEDIA_NEXT}, u"ab"},
        {"a letter", true, false, Key('A'), {}, u"ab"},
        {"a digit", true, false, Key('5'), {}, u"ab"},
        {"Left", true, true, Key(37), {}, u"ab"},
        {"Delete", true, false, Key(46), {}, u"a"},
        {"Escape", true, false, Key(27), {C_display::KEY_ESCAPE}, u"ab"},
        {"Escape, multi-line", true, true, Key(27), {C_display::KEY_ESCAPE}, u"ab"},
        {"the close request", true, false, close, {C_display::KEY_ESCAPE}, u"ab"},
        {"a letter without a field", false, false, Key('A'), {'a'}, u"ab"},
        {"Left without a field", false, false, Key(37), {C_display::KEY_LEFT}, u"ab"},
    };
    // clang-format on
    for (const C_case& c : cases) {
        Make(c.multi_line ? uint32_t(C_text_field::FLAG_MULTI_LINE) : 0u, u"ab");
        // With the caret between the letters, an insertion and a deletion both show in the text:
        // Return gives "a\nb" and Delete takes the "b".
        field_->SetSelection(1, 1);
        if (!c.field)
            field_->SetActive(false);
        // Send only appends, and the whole vector is compared below.
        keys_.clear();
        Send(c.event);
        // While a field is active, a letter or digit key is swallowed and types nothing, since the
        // character arrives in a text event. Up, Down, Escape, volume and function keys still
        // reach the application; Return does so from a single-line field only.
        EXPECT_EQ(keys_, c.want_keys) << c.name;
        EXPECT_EQ(Units(field_->text), Units(c.want_text)) << c.name;
    }
}

// Typed text and Return taken in one pump: the line feed goes in after the typing.
TEST_F(EditFieldTest, ReturnAfterTypingInTheSamePump) {
    Start(240, 320);
    Make(C_text_field::FLAG_MULTI_LINE, u"abc");
    field_->SetSelection(3, 3);
    // Traced from "abc" with the caret at 3: Backspace gives "ab", Home goes to 0, "x" gives
    // "xab", Return "x\nab" and "y" "x\nyab" with the caret at 3. All five events wait for the one
    // Frame below, so their order must survive it.
    window_->Push(Key(8));
    window_->Push(Key(36));
    window_->Push(Text("x"));
    window_->Push(Key(13));
    window_->Push(Text("y"));
    Frame();
    EXPECT_EQ(Units(field_->text), "x<10>yab");
    EXPECT_EQ(field_->caret, 3);
}

TEST_F(EditFieldTest, ShiftStaysHeldForTheApplication) {
    Start(240, 320);
    Make(0, u"ab");
    // Pushed without Send, which would add the release at once; Shift has to be down across the
    // frame.
    window_->Push(Key(16));
    window_->Push(Key('A'));
    Frame();
    // The active field swallows the letter but not the state of Shift, which the application can
    // still read from the key bits.
    EXPECT_TRUE(app_->GetDisplay()->GetKeyBits() & C_display::HELD_SHIFT);
    EXPECT_TRUE(keys_.empty());
    window_->Push(Key(16, false));
    Frame();
    EXPECT_FALSE(app_->GetDisplay()->GetKeyBits() & C_display::HELD_SHIFT);
}

TEST_F(EditFieldTest, OneActiveFieldAndTheInputPanel) {
    Start(480, 640);
    C_display* d = app_->GetDisplay();
    // This is a global that outlives a field, so the test starts from a known value and puts it
    // back to true before it ends.
    g_input_panel_allowed = true;
    C_smart_ptr<C_edit_field> a, b;
    a.Attach(CreateEditField(app_.get(), 0, 0, 0));
    EXPECT_TRUE(a->high_resolution);
    EXPECT_TRUE(a->IsActive());
    // Creating the field activates it, but the panel is only requested here; Tick carries the
    // request out.
    EXPECT_EQ(app_->pending_input_panel, 1);
    app_->Tick();
    EXPECT_TRUE(IsInputPanelShown());
    b.Attach(CreateEditField(app_.get(), 0, 0, 0));
    // Creating b deactivates a while the panel is showing, so the flag is taken as true again.
    EXPECT_TRUE(g_input_panel_allowed);
    EXPECT_FALSE(a->IsActive());
    EXPECT_EQ(C_edit_field::GetActiveField(), b.Get());
    // The display holds the field by its text input base class, and the cast gives the pointer of
    // that type to compare with.
    EXPECT_EQ(d->GetTextInputTarget(), static_cast<C_text_input_target*>(b.Get()));

    // Deactivation takes the panel's state as the allowed flag for the next field.
    app_->Tick();
    EXPECT_TRUE(IsInputPanelShown());
    // Hides the panel while b is active, so that b's deactivation records false and reactivating a
    // does not bring the panel back.
    ShowInputPanel(d, false);
    b->SetActive(false);
    EXPECT_EQ(app_->pending_input_panel, 0);
    EXPECT_FALSE(g_input_panel_allowed);
    EXPECT_EQ(d->GetTextInputTarget(), nullptr);
    a->SetActive(true);
    app_->Tick();
    EXPECT_FALSE(IsInputPanelShown());
    g_input_panel_allowed = true;
    a = nullptr; // releasing deactivates
    EXPECT_EQ(C_edit_field::GetActiveField(), nullptr);
    EXPECT_EQ(d->GetTextInputTarget(), nullptr);
}

TEST_F(EditFieldTest, ScrollToCaretStopsAtTheCaretInANarrowField) {
    Start(240, 320);
    Make(0, u"a long text that does not fit in the field at all");
    // Ten pixels are too few for the caret's margins at any scroll position. Scrolling must end at
    // the caret and not run past it.
    field_->rect = C_rect(10, 10, 10, 20);
    app_->ScrollTextFieldToCaret(field_.Get());
    EXPECT_EQ(field_->first_visible, field_->caret);

    field_->rect = C_rect(10, 10, 100, 20);
    field_->first_visible = 0;
    app_->ScrollTextFieldToCaret(field_.Get());
    // One average character width is kept for the caret and another as a margin at the right, so
    // the text up to the caret has to be narrower than 100 - 2 * aw.
    const int32_t aw = app_->GetFontMetrics(0).average_width;
    const int32_t width = app_->GetTextWidth(field_->GetText() + field_->first_visible, true, 0, 0, 0,
                                             field_->caret - field_->first_visible);
    EXPECT_GT(field_->first_visible, 0);
    EXPECT_LT(width + aw, 100 - aw);
    // One unit earlier would not have fitted.
    EXPECT_GE(app_->GetTextWidth(field_->GetText() + field_->first_visible - 1, true, 0, 0, 0,
                                 field_->caret - field_->first_visible + 1) +
                  aw,
              100 - aw);

    // Scrolling back: at most four units before the caret.
    field_->SetSelection(2, 2);
    // The caret at 2 now lies left of the visible part. Four units before it would be -2, so the
    // first visible unit stops at 0.
    app_->ScrollTextFieldToCaret(field_.Get());
    EXPECT_EQ(field_->first_visible, 0);
}

TEST_F(EditFieldTest, PenPlacesDragsAndSelectsWords) {
    Start(240, 320);
    Make(0, u"one two three", 0);
    field_->rect = C_rect(10, 10, 200, 20);
    // Measures the first n units, which gives the x offset of the boundary before unit n with the
    // font actually in use.
    auto width = [&](int32_t n) { return app_->GetTextWidth(field_->GetText(), true, 0, 0, 0, n); };
    auto pen = [&](uint32_t events, int32_t index, bool double_tap = false) {
        C_input_state in;
        in.pen_events = events;
        // The field's left edge at 10, an inset of 2, then the text width: the pen falls exactly
        // on the boundary before the wanted unit.
        in.pen_x = 10 + 2 + width(index);
        in.pen_y = 15;
        in.double_tap = double_tap;
        return app_->TextFieldPenInput(field_.Get(), &in);
    };
    EXPECT_TRUE(pen(C_display::POINTER_DOWN, 5));
    EXPECT_EQ(field_->caret, 5);
    EXPECT_EQ(field_->anchor, 5);
    EXPECT_TRUE(field_->dragging);
    EXPECT_TRUE(pen(C_display::POINTER_MOVE, 9));
    // The pen goes up at 11 without a move to that place, so the release itself has to set the
    // caret; the anchor keeps the 5 from the press.
    EXPECT_TRUE(pen(C_display::POINTER_UP, 11));
    EXPECT_FALSE(field_->dragging);
    EXPECT_EQ(field_->caret, 11);
    EXPECT_EQ(field_->anchor, 5);
    // The model follows the selection.
    EXPECT_EQ(field_->GetControl().GetCaret(), 11u);
    EXPECT_EQ(field_->GetControl().GetAnchor(), 5u);

    // In "one two three" the second word covers units 4 to 6 and its blank is 7, so the selection
    // runs from 4 to 8. The last word has no blank after it and ends with the text at 13.
    EXPECT_TRUE(pen(C_display::POINTER_DOWN, 5, true));
    EXPECT_EQ(field_->anchor, 4);
    EXPECT_EQ(field_->caret, 8); // "two " with its blank
    // No release was sent after the double tap, so the drag is ended by hand before the next
    // press.
    field_->dragging = false;
    EXPECT_TRUE(pen(C_display::POINTER_DOWN, 10, true));
    EXPECT_EQ(field_->anchor, 8);
    EXPECT_EQ(field_->caret, 13);

    field_->dragging = false;
    C_input_state outside;
    outside.pen_events = C_display::POINTER_DOWN;
    // Left of the field, whose edge is at 10, though at a height inside it; such a press is not
    // taken.
    outside.pen_x = 5;
    outside.pen_y = 15;
    EXPECT_FALSE(app_->TextFieldPenInput(field_.Get(), &outside));
}

// A focused field with a selection and the caret, and a password field, at both font sizes.
TEST_F(EditFieldTest, DrawnFieldGolden) {
    struct C_case {
        int32_t w, h;
        const char* name;
    } cases[] = {{240, 320, "ui/text_field_240x320"}, {480, 640, "ui/text_field_480x640"}};
    for (const C_case& c : cases) {
        Start(c.w, c.h);
        C_display* d = app_->GetDisplay();
        d->Clear(app_->GetThemeColour(COLOUR_BACKGROUND));
        // The layout is derived from the font's line height, which differs with the screen size,
        // so the same code fits both pictures.
        const int32_t lh = app_->GetFontMetrics(0).line_height;
        Make(0, u"Hello world, edit me");
        field_->rect = C_rect(8, 8, c.w - 16, lh + 2);
        field_->SetSelection(11, 6); // "world" selected, the caret after it
        app_->DrawTextField(field_.Get(), true);
        C_smart_ptr<C_edit_field> secret;
        secret.Attach(CreateEditField(app_.get(), C_text_field::FLAG_PASSWORD, 0, 0));
        secret->SetText(u"secret", 0);
        // Drops the selection SetText made, so the stars are drawn plain with the caret behind
        // them.
        secret->SetSelection(6, 6);
        secret->rect = C_rect(8, 16 + lh + 2, c.w / 2, lh + 2);
        app_->DrawTextField(secret.Get(), true);
        // Three gaps of 8 and two fields of lh + 2: only the strip that holds the fields is
        // compared with the stored picture.
        const int32_t h = 24 + 2 * (lh + 2);
        test::ExpectGolden(c.name, Pixels(), c.w, h);
        // Both fields are released before their application goes, and the next size starts with a
        // new one.
        secret = nullptr;
        field_ = nullptr;
        app_.reset();
    }
}

// The same editing and routing through real SDL events in an SDL window (dummy video driver).
class EditFieldSdlTest : public test::SdlDummyVideoTest {};

TEST_F(EditFieldSdlTest, PushedSdlEvents) {
    test::ScopedProgramDir dirs;
    test::TestApp app;
    C_smart_ptr<C_zip_archive> archive;
    archive.Attach(test::OpenTestPackage("ui.zip"));
    ASSERT_TRUE(archive);
    C_display* display = CreateDisplay(240, 320, 0x700);
    ASSERT_TRUE(display);
    app.InitOnDisplay(display, archive.Get());
    // Gives up the reference from CreateDisplay; the display is used further on, kept alive by the
    // application.
    display->Release();
    // SDL events name their window by this number, and each event pushed below has to carry it to
    // reach this display.
    const uint32_t id = display->GetHwnd()->GetSystemId();

    auto key = [&](int32_t sym, uint16_t mod = 0) {
        for (uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = id;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
            e.key.keysym.mod = mod;
            // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a
            // negative value on an error.
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
    };
    auto text = [&](const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = id;
        // The text sits in a fixed array inside the event, so it is copied with its end mark and
        // cut if it is too long.
        SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    std::vector<uint32_t> keys;
    auto frame = [&](C_edit_field* f) { RunFrame(display, f, keys); };

    C_smart_ptr<C_edit_field> field;
    field.Attach(CreateEditField(&app, 0, 0, 0));
    field->SetText(u"ab", 0);
    field->SetSelection(1, 1);
    text("\xC3\xA9");
    frame(field.Get());
    EXPECT_EQ(Units(field->text), "a<233>b");

    // All five keys are taken in one frame: Home and Shift+End select the three units, Ctrl+C
    // copies them, End drops the selection and Ctrl+V appends the copy.
    key(SDLK_HOME);
    key(SDLK_END, KMOD_LSHIFT);
    key(SDLK_c, KMOD_LCTRL);
    key(SDLK_END);
    key(SDLK_v, KMOD_LCTRL);
    frame(field.Get());
    EXPECT_EQ(Units(field->text), "a<233>ba<233>b");
    EXPECT_EQ(Units(platform::GetClipboardText()), "a<233>b");
    // The right Ctrl key counts like the left one used above; the undo takes back the paste as one
    // step.
    key(SDLK_z, KMOD_RCTRL);
    frame(field.Get());
    EXPECT_EQ(Units(field->text), "a<233>b");

    // Backspace at the start has nothing to take, and q comes without a text event, so the text
    // stays the same. Return, Up and F1 are left for the application, in the order they were
    // pressed.
    key(SDLK_HOME);
    key(SDLK_BACKSPACE);
    key(SDLK_RETURN);
    key(SDLK_UP);
    key(SDLK_F1);
    key(SDLK_q);
    frame(field.Get());
    EXPECT_EQ(Units(field->text), "a<233>b");
    EXPECT_EQ(keys, (std::vector<uint32_t>{13, C_display::KEY_UP, C_display::KEY_SOFT_LEFT}));

    field.Attach(CreateEditField(&app, C_text_field::FLAG_MULTI_LINE, 0, 0));
    field->SetText(u"ab", 0);
    keys.clear();
    // Nothing was done to the selection after SetText, so the line feed replaces "ab" instead of
    // going between the letters.
    key(SDLK_RETURN);
    frame(field.Get());
    EXPECT_EQ(Units(field->text), "<10>");
    EXPECT_TRUE(keys.empty());
    field = nullptr;
}

} // namespace
