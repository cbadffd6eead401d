// Golden pictures of the widgets at two screen sizes: a document with a link, colours and a picture
// placeholder, scroll bar, rainbow progress, round box, traffic box, panel; a menu with a submenu;
// a message box and a question box over the dimmed screen.
#include <gtest/gtest.h>

#include <cstring>

#include "base/gfx/bitmap.h"
#include "support/golden.h"
#include "text_ids.h"
#include "ui/draw.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/text_doc.h"
#include "ui_fixture.h"

namespace {

// Draws the widgets screen as the application's main screen, and the open box over it.
class WidgetsApp : public test::TestApp {
public:
    using TestApp::TestApp;
    // The base call keeps the record of redraws. The box is drawn after the widgets because it
    // lies over them.
    void Redraw(bool full) override {
        TestApp::Redraw(full);
        DrawWidgets();
        if (current_screen &&
            (current_screen->id == SCREEN_MESSAGE_BOX || current_screen->id == SCREEN_QUESTION_BOX))
            DrawMessageBox(this, current_screen.Get());
    }

    // Places everything from the screen size and the font's line height, and builds the document
    // anew, so it can run again for each redraw. The golden pictures depend on these positions and
    // on the drawing order.
    void DrawWidgets() {
        const int32_t W = screen_width, H = screen_height;
        const C_font_metrics& m = GetFontMetrics(normal_font);
        const int32_t lh = m.line_height;
        SetClip(C_rect(0, 0, W, H));
        GetDisplay()->Clear(GetThemeColour(COLOUR_BACKGROUND));
        DrawTitle(u"Widgets", GetThemeColour(COLOUR_BARS));
        // The document and its scroll bar.
        const int32_t top = m.cell_height + 8, doc_h = H * 2 / 5;
        // The 16 pixels left free on the right hold the scroll bar: at a width of 240 the view
        // ends at 224 and the bar covers 227 to 235.
        const C_rect view(7, top, W - 7 - 16, doc_h);
        DrawFrame(view, 0xff000000, 0xff000000);
        // The document outlives the call, so without this the link added below would pile up with
        // each redraw.
        doc.Clear();
        doc.view = view;
        doc.bg_colour = 0xffffff;
        doc.links.PushBack(Cstr_c("http://example.com/song"));
        C_vector<char> out;
        C_text_attr a, b;
        AppendPlainText(out, "Lyrics of ", false);
        // The code byte stands at both ends of the four. The zeros between them would end a C
        // string, so the sequence is inserted with its length.
        const char start[4] = {char(TEXT_CODE_LINK_START), 0, 0, char(TEXT_CODE_LINK_START)};
        const char end[4] = {char(TEXT_CODE_LINK_END), 0, 0, char(TEXT_CODE_LINK_END)};
        out.Insert(out.Count(), start, 4);
        b.style = TEXT_BOLD;
        // Only b is edited between these calls; each one appends the changes from a to b, so it
        // has to come before the text that they affect.
        C_text_attr::EmitChanges(a, b, out);
        AppendPlainText(out, "Song", false);
        b.style = 0;
        C_text_attr::EmitChanges(a, b, out);
        out.Insert(out.Count(), end, 4);
        AppendPlainText(out, " by ", false);
        b.colour = 0xc00000;
        C_text_attr::EmitChanges(a, b, out);
        AppendPlainText(out, "Artist", false);
        // The colour goes back to 0 and the value is set before one call, which emits both changes
        // together.
        b.colour = 0;
        b.value = 0xffffe060;
        C_text_attr::EmitChanges(a, b, out);
        AppendPlainText(out, " marked ", false);
        b.value = 0;
        C_text_attr::EmitChanges(a, b, out);
        // The flag is true for 16-bit text and false for narrow text, so it must match the kind of
        // literal.
        AppendPlainText(out, u"with \u00e9 and \u0416\n", true);
        AppendInlineImage(this, "http://example.com/", Cstr_w(u"cover.jpg"), -1, -1, "cover.jpg", doc, out, 0,
                          1);
        AppendPlainText(out, "\nA long line that wraps at the width of the view, at www.example.com/lyrics.",
                        false);
        // Layout needs the finished text, and the link is selected before drawing so that the
        // picture can show the selection.
        doc.SetText(out);
        LayoutTextDoc(doc);
        doc.SelectNextLink();
        DrawTextDoc(doc);
        C_scroll_bar bar;
        bar.visible = true;
        bar.rect = C_rect(view.x + view.w + 3, view.y, 9, view.h);
        bar.total = 3 * view.h; // as if the document were three views long
        bar.page = view.h;
        // The position can run from 0 to total - page. With a view 128 high that is 0 to 256, and
        // 64 puts the bar a quarter of the way down.
        bar.position = view.h / 2;
        bar.paging = 2;
        DrawScrollBar(&bar);
        // Progress, panel with groove, round box.
        int32_t y = view.y + view.h + 6;
        C_progress_bar progress;
        progress.rect = C_rect(6, y, W - 12, lh);
        progress.total = 100;
        progress.value = 70;
        DrawProgressBar(progress, 0, true, 0);
        y += lh + 6;
        // The panel and the round box share the row with margins and a gap of 6: at a width of 240
        // they cover 6 to 116 and 123 to 233.
        const C_rect panel(6, y, W / 2 - 9, 3 * lh);
        DrawPanel(panel, GetThemeColour(COLOUR_LIGHT_GREY), 0xffa0a0ff);
        DrawShadow(panel);
        PrintBoxTitle(panel, u"Panel");
        DrawGroove(panel.x + 4, panel.w - 8, panel.y + 2 * lh, GetThemeColour(COLOUR_LIGHT_GREY));
        DrawRoundBox(C_rect(W / 2 + 3, y, W / 2 - 9, 3 * lh), GetThemeColour(COLOUR_BACKGROUND), 0xfff0f0c0,
                     {0xff406080, 8, 2});
        // With TEXT_CENTRED the x given is the middle of the round box, not the left edge of the
        // text.
        PrintText(u"Round", true, W / 2 + 3 + (W / 2 - 9) / 2, y + lh, 0, normal_font, TEXT_CENTRED,
                  0x204060);
        // The traffic box.
        C_smart_ptr<C_bitmap> cache;
        // The cache starts empty on each call, so no bitmap made for another screen size is
        // carried over.
        DrawTrafficBox(cache, false);
    }

    C_text_doc doc;
};

// Each picture starts from a fresh application: Begin makes it at one size, a test draws or opens
// something, and Expect compares the back buffer with the golden picture for that scene and size.
class WidgetsGoldenTest : public test::UiTest {
protected:
    test::TestApp* MakeApp(platform::C_connection_manager* manager) override {
        return new WidgetsApp(manager);
    }
    // The cast holds because MakeApp above creates a WidgetsApp whenever Start asks for the
    // application.
    WidgetsApp& App() { return static_cast<WidgetsApp&>(*app_); }
    // The manager must exist before Start, which hands it to the application's constructor; the
    // settings and counters come after, since Start creates the object that holds them. The byte
    // counts are fixed so that the traffic box shows the same figures in each run.
    void Begin(int32_t w, int32_t h) {
        manager_.Attach(new C_fake_connection_manager);
        Start(w, h, manager_.Get(), true);
        app_->settings.text_font_index = app_->normal_font;
        app_->settings.options |= C_settings::OPT_TRAFFIC_SESSION;
        app_->GetNetConnection()->bytes_sent_run = 12345;
        app_->GetNetConnection()->bytes_received_run = 2345678;
    }
    // The size is part of the name, so each scene has one picture per size, such as
    // "ui/widgets_240x320".
    std::string Name(const char* scene) {
        return std::string("ui/") + scene + "_" + std::to_string(app_->screen_width) + "x" +
               std::to_string(app_->screen_height);
    }
    void Expect(const char* scene) {
        test::ExpectGolden(Name(scene), Pixels(), app_->screen_width, app_->screen_height);
    }
    C_smart_ptr<C_fake_connection_manager> manager_;
};

const int32_t kSizes[][2] = {{240, 320}, {480, 640}};

TEST_F(WidgetsGoldenTest, WidgetsScreen) {
    for (const auto& s : kSizes) {
        Begin(s[0], s[1]);
        App().DrawWidgets();
        Expect("widgets");
    }
}

TEST_F(WidgetsGoldenTest, MenuWithSubmenu) {
    for (const auto& s : kSizes) {
        Begin(s[0], s[1]);
        App().DrawWidgets();
        C_smart_ptr<C_menu> menu, sub;
        app_->CreateMenu(menu, nullptr);
        // The items mix submenu, checked, disabled and plain entries, one without a text id and
        // one with its own string, to get their different looks into one picture.
        menu->AddItem(TXT_COLOUR_SCHEME, C_menu_item::SUBMENU);
        menu->AddItem(TXT_HUE, C_menu_item::CHECKED);
        menu->AddItem(TXT_LIGHTNESS, C_menu_item::DISABLED, nullptr, 6);
        menu->AddItem(NO_TEXT);
        menu->AddTextItem(Cstr_w(u"Own label"), 0);
        menu->AddItem(TXT_BACK);
        app_->LayoutMenu(menu.Get(), 0);
        // The submenu is tied to its parent here, after the parent has been laid out.
        app_->CreateMenu(sub, menu.Get());
        sub->AddItem(TXT_COLOUR_BACKGROUND, C_menu_item::CHECKED);
        sub->AddItem(TXT_COLOUR_BARS);
        sub->AddItem(TXT_COLOUR_MENUS, C_menu_item::DISABLED);
        app_->LayoutMenu(sub.Get(), 1);
        app_->DrawMenu(sub.Get());
        Expect("widgets_menu");
    }
}

TEST_F(WidgetsGoldenTest, MessageAndQuestionBoxes) {
    for (const auto& s : kSizes) {
        Begin(s[0], s[1]);
        // Nothing is drawn directly in this test: the picture relies on the Redraw override, which
        // draws the widgets and then the box that is the current screen.
        app_->ShowMessage(TXT_COLOUR_SCHEME,
                          Cstr_w(u"The colours were saved. A longer message wraps inside the box."),
                          0xffa0a0ff, 52);
        Expect("widgets_message");
        // The message box is taken off first, so that the question opens over the widgets and not
        // on top of the message.
        app_->SetScreen(nullptr);
        app_->ShowQuestion(TXT_HUE, Cstr_w(u"Change the hue of every colour?"), nullptr, 0, TXT_BACK);
        Expect("widgets_question");
    }
}

} // namespace
