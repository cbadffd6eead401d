// Tests of the text fields' edit model: editing by typed text and keys, undo, the limit, the flags and
// the clipboard through SDL (dummy video driver).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/platform/edit_control.h"
#include "base/platform/sdl_window.h"

using namespace platform;

namespace {

// One scripted action for the edit model. The kind decides which fields count: KEY reads key and
// mods, TEXT and CLIP read text only. A CLIP step never reaches the control; it fills the system
// clipboard so that a later Ctrl+V has known text to take.
struct C_step {
    enum E_kind { KEY, TEXT, CLIP } kind;
    uint32_t key = 0, mods = 0;
    std::string text; // typed UTF-8, or what the clipboard holds before the next step
};

C_step Key(uint32_t key, uint32_t mods = 0) {
    return {C_step::KEY, key, mods, {}};
}
// Letter shortcuts use the code of the capital letter, so Ctrl('A') is key 65 with the Ctrl flag.
C_step Ctrl(char letter) {
    return Key(uint32_t(letter), EDIT_MOD_CTRL);
}
C_step Shift(uint32_t key) {
    return Key(key, EDIT_MOD_SHIFT);
}
// One call may carry several characters, which the model filters one by one: "x3" in a digits-only
// field drops the x and keeps the 3.
C_step Type(const char* utf8) {
    return {C_step::TEXT, 0, 0, utf8};
}
// The text must be ASCII, because the table loop widens each byte to one UTF-16 unit and does not
// decode UTF-8.
C_step Clip(const char* utf8) {
    return {C_step::CLIP, 0, 0, utf8};
}

// Start state, input and expected end state of one table row. Positions and the limit count UTF-16
// units, and a limit of 0 lets the text grow freely. The anchor may lie behind the caret: 3 and 1
// on "abcd" select "bc" backwards.
struct C_case {
    const char* name;
    uint32_t flags;
    size_t limit;
    std::u16string text;
    size_t anchor, caret;
    std::vector<C_step> steps;
    std::u16string want;
    size_t want_anchor, want_caret;
};

// The clipboard goes through SDL, so video is started once before the first test and shut down
// after the last. Clipboard contents outlive a single case or test, so a case that checks pasted
// text first fills the clipboard itself.
class EditControl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitVideo()); }
    static void TearDownTestSuite() { QuitVideo(); }
};

// Makes failed comparisons readable: printable ASCII stays, any other unit becomes its decimal
// number in angle brackets, so e-acute shows as 233. This also works for half a surrogate pair,
// which has no valid UTF-8 form.
std::string Units(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : "<" + std::to_string(unsigned(c)) + ">";
    return out;
}

// Undo holds one step that swaps back and forth. Typing "a" and "b" over the selected "xy" forms
// one run, so a single Ctrl+Z restores "xy" with its selection, and another Ctrl+Z would bring the
// typing back. A caret move closes the run: after "a", Left, "b", undo removes just the "b".
TEST_F(EditControl, EditingTable) {
    constexpr uint32_t kMulti = C_edit_control::MULTI_LINE, kDigits = C_edit_control::DIGITS_ONLY,
                       kPassword = C_edit_control::PASSWORD;
    const std::u16string escaped = std::u16string(1, char16_t(0xDCFF)) + u"\\";
    // clang-format off
    const C_case cases[] = {
        {"typed e-acute arrives whole", 0, 0, u"ab", 1, 1, {Type("\xC3\xA9")}, u"a\u00E9b", 2, 2},
        {"typing replaces the selection", 0, 0, u"abc", 0, 3, {Type("x")}, u"x", 1, 1},
        {"punctuation and letters as typed", 0, 0, u"", 0, 0,
         {Type("h"), Type("."), Type(" "), Type("\xC3\x9F"), Type("?"), Type("a")}, u"h. \u00DF?a", 6, 6},
        {"a pair is one character", 0, 0, u"a", 1, 1, {Type("\xF0\x9F\x98\x80"), Key(EDIT_KEY_BACK)},
         u"a", 1, 1},
        {"bytes that are not UTF-8 keep their escapes, a backslash stays", 0, 0, u"", 0, 0,
         {Type("\xFF" "\\")}, escaped, 2, 2},
        {"Backspace at 0", 0, 0, u"abc", 0, 0, {Key(EDIT_KEY_BACK)}, u"abc", 0, 0},
        {"Backspace deletes the selection", 0, 0, u"abcd", 3, 1, {Key(EDIT_KEY_BACK)}, u"ad", 1, 1},
        {"Delete at the end", 0, 0, u"abc", 3, 3, {Key(EDIT_KEY_DELETE)}, u"abc", 3, 3},
        {"Delete after the caret", 0, 0, u"abc", 1, 1, {Key(EDIT_KEY_DELETE)}, u"ac", 1, 1},
        {"Left at 0 stays", 0, 0, u"abc", 0, 0, {Key(EDIT_KEY_LEFT)}, u"abc", 0, 0},
        {"Right ends a selection at its end", 0, 0, u"abcd", 3, 1, {Key(EDIT_KEY_RIGHT)}, u"abcd", 3, 3},
        {"Left ends a selection at its start", 0, 0, u"abcd", 1, 3, {Key(EDIT_KEY_LEFT)}, u"abcd", 1, 1},
        {"Shift extends from the anchor", 0, 0, u"abcd", 2, 2,
         {Shift(EDIT_KEY_LEFT), Shift(EDIT_KEY_LEFT), Shift(EDIT_KEY_RIGHT)}, u"abcd", 2, 1},
        {"Shift+End", 0, 0, u"abc", 1, 1, {Shift(EDIT_KEY_END)}, u"abc", 1, 3},
        {"Home in a single line", 0, 0, u"ab\ncd", 4, 4, {Key(EDIT_KEY_HOME)}, u"ab\ncd", 0, 0},
        {"Home and End on the line", kMulti, 0, u"ab\ncd\nef", 4, 4,
         {Key(EDIT_KEY_HOME), Shift(EDIT_KEY_END)}, u"ab\ncd\nef", 3, 5},
        {"Ctrl+A", 0, 0, u"abc", 1, 1, {Ctrl('A')}, u"abc", 0, 3},
        {"undo takes back a typed run", 0, 0, u"xy", 0, 2, {Type("a"), Type("b"), Ctrl('Z')}, u"xy", 0, 2},
        {"a second undo redoes", 0, 0, u"xy", 0, 2, {Type("a"), Ctrl('Z'), Ctrl('Z')}, u"a", 1, 1},
        {"undo after a caret move is a new step", 0, 0, u"", 0, 0,
         {Type("a"), Key(EDIT_KEY_LEFT), Type("b"), Ctrl('Z')}, u"a", 0, 0},
        {"undo of Backspace", 0, 0, u"abc", 3, 3, {Key(EDIT_KEY_BACK), Ctrl('Z')}, u"abc", 3, 3},
        {"digits only refuses letters", kDigits, 0, u"1", 1, 1, {Type("a"), Type("2"), Type("x3")},
         u"123", 3, 3},
        {"the maximum under typing", 0, 3, u"ab", 2, 2, {Type("c"), Type("d")}, u"abc", 3, 3},
        {"typing over a selection at the maximum", 0, 3, u"abc", 1, 2, {Type("xy")}, u"axc", 2, 2},
        {"a pair is not split at the maximum", 0, 3, u"ab", 2, 2, {Type("\xF0\x9F\x98\x80")}, u"ab", 2, 2},
        {"Ctrl+C then Ctrl+V", 0, 0, u"abc", 0, 1, {Ctrl('C'), Key(EDIT_KEY_END), Ctrl('V')}, u"abca", 4, 4},
        {"Ctrl+X then Ctrl+V", 0, 0, u"abc", 1, 2, {Ctrl('X'), Key(EDIT_KEY_END), Ctrl('V')}, u"acb", 3, 3},
        {"paste into a single line takes its first line", 0, 0, u"", 0, 0, {Clip("one\r\ntwo"), Ctrl('V')},
         u"one", 3, 3},
        {"paste keeps the lines as line feeds", kMulti, 0, u"", 0, 0, {Clip("a\r\nb\rc\n"), Ctrl('V')},
         u"a\nb\nc\n", 6, 6},
        {"digits only filters a paste", kDigits, 0, u"", 0, 0, {Clip("a1b2"), Ctrl('V')}, u"12", 2, 2},
        {"digits only refuses a paste of letters", kDigits, 0, u"9", 1, 1, {Clip("abc"), Ctrl('V')},
         u"9", 1, 1},
        {"the maximum under paste", 0, 4, u"ab", 2, 2, {Clip("cdef"), Ctrl('V')}, u"abcd", 4, 4},
        {"paste then undo", 0, 0, u"ab", 0, 1, {Clip("xyz"), Ctrl('V'), Ctrl('Z')}, u"ab", 0, 1},
        {"a password refuses cut and copy", kPassword, 0, u"secret", 0, 6,
         {Clip("kept"), Ctrl('C'), Ctrl('X'), Key(EDIT_KEY_END), Ctrl('V')}, u"secretkept", 10, 10},
    };
    // clang-format on
    for (const C_case& c : cases) {
        // A fresh control for each row keeps undo history and selection from leaking into the next
        // one.
        C_edit_control edit(c.flags);
        // With limit 3 and "ab", an emoji of two units does not fit and is refused whole. With
        // "abc" and "b" selected, typing "xy" has room for one unit, which gives "axc".
        edit.SetLimit(c.limit);
        edit.SetText(c.text);
        // The positions refer to the text just set, so this has to follow SetText.
        edit.SetSelection(c.anchor, c.caret);
        // Return values are ignored here because many rows feed input that is refused; what counts
        // is the state after the last step.
        for (const C_step& s : c.steps) {
            if (s.kind == C_step::KEY)
                edit.OnKeyDown(s.key, s.mods);
            else if (s.kind == C_step::TEXT)
                edit.OnTextInput(s.text);
            else
                ASSERT_TRUE(SetClipboardText(std::u16string(s.text.begin(), s.text.end()))) << c.name;
        }
        EXPECT_EQ(Units(edit.GetText()), Units(c.want)) << c.name;
        // Both ends are checked, since the direction of a selection matters: from 2, Shift with
        // Left, Left, Right must leave the anchor at 2 and the caret at 1.
        EXPECT_EQ(edit.GetAnchor(), c.want_anchor) << c.name;
        EXPECT_EQ(edit.GetCaret(), c.want_caret) << c.name;
    }
}

TEST_F(EditControl, ClipboardRoundTripsUnicode) {
    // Covers units above ASCII and a surrogate pair, which must survive the way through SDL's
    // UTF-8 clipboard text and back.
    const std::u16string text = u"\u00E9t\u00E9 \u0451 \U0001F600";
    ASSERT_TRUE(SetClipboardText(text));
    EXPECT_EQ(Units(GetClipboardText()), Units(text));

    C_edit_control from, to;
    from.SetText(text);
    from.SelectAll();
    // Replaces the text put there above; otherwise a Copy that did nothing would still let the
    // paste succeed.
    ASSERT_TRUE(SetClipboardText(u"old"));
    EXPECT_TRUE(from.Copy());
    EXPECT_TRUE(to.Paste());
    EXPECT_EQ(Units(to.GetText()), Units(text));
}

// The handler reports edits made through input or undo. The owner's SetText and SetSelection stay
// silent.
TEST_F(EditControl, ChangeNotificationOnlyForEdits) {
    C_edit_control edit(C_edit_control::DIGITS_ONLY);
    int changes = 0;
    edit.SetChangeHandler([&] { ++changes; });
    edit.SetText(u"12");
    edit.SetSelection(0, 2);
    EXPECT_EQ(changes, 0) << "the owner's own calls";
    edit.OnKeyDown(EDIT_KEY_LEFT, 0);
    // Left has just collapsed the selection to position 0, so Delete takes only the "1" and leaves
    // "2".
    edit.OnKeyDown(EDIT_KEY_DELETE, EDIT_MOD_SHIFT);
    EXPECT_EQ(changes, 1) << "caret moves do not count, Delete does";
    EXPECT_FALSE(edit.OnTextInput("a"));
    EXPECT_EQ(changes, 1) << "a refused letter";
    EXPECT_TRUE(edit.OnTextInput("7"));
    // Undo counts as an edit as well: Delete, the typed "7" and this call make 3.
    EXPECT_TRUE(edit.Undo());
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(C_edit_control().Undo()) << "nothing to undo";
}

// OnKeyDown returns whether the model takes the key, not whether the text changed: Backspace is
// taken in an empty field. A plain 'A' is left alone because letters arrive through OnTextInput.
TEST_F(EditControl, KeysTheModelTakes) {
    struct {
        uint32_t key, mods;
        bool taken;
    } const keys[] = {
        {EDIT_KEY_BACK, 0, true},
        {EDIT_KEY_HOME, EDIT_MOD_SHIFT, true},
        {'V', EDIT_MOD_CTRL, true},
        {38, 0, false},
        {'B', EDIT_MOD_CTRL, false},
        {'A', 0, false},
        {EDIT_KEY_LEFT, EDIT_MOD_ALT, false},
    };
    C_edit_control edit;
    for (const auto& k : keys)
        EXPECT_EQ(edit.OnKeyDown(k.key, k.mods), k.taken) << k.key << " mods " << k.mods;
    // SDL has separate bits for the left and right key of a modifier, and both sides must fold
    // into the same flag.
    EXPECT_EQ(EditModifiersFromSdl(0x0001 | 0x0080),
              EDIT_MOD_SHIFT | EDIT_MOD_CTRL); // left Shift, right Ctrl
}

} // namespace
