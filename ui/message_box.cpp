// Message and question boxes: opening, the draw over the dimmed screen underneath, and closing keys.
#include "ui/message_box.h"

#include <algorithm>

#include "base/display/display.h"
#include "ui/application_ui.h"
#include "ui/text_doc.h"

// Makes the parent the current screen just for the redraw, so that it is painted as if the box
// were not there, and then puts the box back.
void C_application_ui::DrawParentScreen(C_screen* screen) {
    // The current-screen pointer may hold the screen's only reference: keep it alive meanwhile.
    C_smart_ptr<C_screen> keep(screen);
    current_screen = screen->parent.Get();
    Redraw(false);
    current_screen = screen;
}

// The current screen becomes the parent, which is where closing the box returns to. The box has
// one soft key, on the left, and is drawn at once. The call does not wait for the user.
void C_application_ui::ShowMessage(int32_t title, const Cstr_w& message, uint32_t title_colour,
                                   int32_t icon) {
    C_smart_ptr<C_screen> box;
    box.Attach(new C_message_box(current_screen.Get(), SCREEN_MESSAGE_BOX, title, message, 0, NO_TEXT, icon,
                                 title_colour));
    SetScreen(box.Get());
    DrawMessageBox(this, box.Get());
}

void C_application_ui::ShowError(int32_t title, const Cstr_w& message) {
    ShowMessage(title, message, 0xffff0000, 0);
}

// Returns before the question is answered; the answer arrives later through the callback, which
// may be null.
void C_application_ui::ShowQuestion(int32_t title, const Cstr_w& message, void (*callback)(C_application_ui*),
                                    int32_t left, int32_t right) {
    C_smart_ptr<C_screen> box;
    box.Attach(new C_question_box(current_screen.Get(), title, message, left, right, callback));
    SetScreen(box.Get());
    DrawMessageBox(this, box.Get());
}

// The box stores no geometry, as the draw computes it each time. Layout only asks for the screen
// underneath to be painted again.
void LayoutMessageBox(C_application_ui*, C_screen* screen) {
    static_cast<C_message_box*>(screen)->first_draw = true;
}

void DrawMessageBox(C_application_ui* app, C_screen* screen) {
    C_message_box* box = static_cast<C_message_box*>(screen);
    // Done once per layout: dimming on each redraw would darken the background further every time.
    // The flag is cleared before the parent is drawn.
    if (box->first_draw) {
        box->first_draw = false;
        app->DrawParentScreen(box);
        app->DimScreen();
    }
    const C_font_metrics& m = app->GetFontMetrics(app->normal_font);
    const int32_t lh = m.line_height, aw = m.average_width, W = app->screen_width, H = app->screen_height;
    int32_t sw = 0, sh = 0;
    const C_sprite_set::C_sprite* s = nullptr;
    if (box->icon != NO_ICON) {
        s = app->skin_sprites->GetSprite(box->icon);
        sw = s->width;
        sh = s->height;
    }
    const int32_t b = 3 * lh / 2, x = 2 * aw, w = W - 4 * aw;
    C_text_doc doc;
    doc.wide = true;
    doc.wide_text = box->message;
    doc.first_attr.font = app->normal_font;
    // The first view serves to measure the text: its width leaves room for the icon, and its
    // height is the whole screen. The second view below keeps that width, so the wrapped lines
    // stay valid.
    doc.view = C_rect(x + 2, 0, w - sw - 6, H);
    app->LayoutTextDoc(doc);
    // The taller of icon and text decides, plus the title band b. With a line height of 16, b is
    // 24; an 80-pixel text beside a 32-pixel icon gives h = 104, and on a screen 320 high y = 108.
    const int32_t h = std::min(H - 4, std::max(sh + b, doc.total_height + b));
    const int32_t y = (H - h) / 2;
    doc.view = C_rect(x + 2, y + b, w - sw - 6, h - b - 1);
    const C_rect rect(x, y, w, h);
    app->DrawPanel(rect, app->GetThemeColour(COLOUR_LIGHT_GREY), box->title_colour);
    app->DrawShadow(rect);
    if (box->title != NO_TEXT)
        app->PrintBoxTitle(rect, app->GetText(box->title));
    app->DrawTextDoc(doc);
    if (s)
        app->skin_sprites->Draw(x + w - sw - 2 + s->hot_x, y + 4 * lh / 3 + s->hot_y, box->icon);
    app->DrawSoftKeys(box->left_key, box->right_key, app->GetThemeColour(COLOUR_GREY));
    app->present_pending = true;
}

namespace {

// True when the key closed the box.
bool BoxInput(C_application_ui* app, C_screen* screen, C_input_state* input, int32_t& key) {
    bool redraw = false;
    app->SoftKeysInput(input, redraw);
    // Read only after SoftKeysInput has handled the input, so that a key it stores there counts as
    // well.
    key = input->key;
    if (key == 3 || key == 4 || key == 13 || key == 27 || key == 31) {
        // This may drop the last reference to the box, so callers must hold their own across the
        // call.
        app->current_screen = screen->parent.Get();
        return true;
    }
    if (redraw)
        DrawMessageBox(app, screen);
    return false;
}

} // namespace

void MessageBoxInput(C_application_ui* app, C_screen* screen, C_input_state* input) {
    C_smart_ptr<C_screen> keep(screen);
    int32_t key;
    if (BoxInput(app, screen, input, key)) {
        // The box is released before the redraw, which then runs with the parent as the current
        // screen.
        keep = nullptr;
        app->Redraw(true);
    }
}

void QuestionBoxInput(C_application_ui* app, C_screen* screen, C_input_state* input) {
    // The callback is taken before the box goes.
    const C_question_box::T_callback callback = static_cast<C_question_box*>(screen)->callback;
    C_smart_ptr<C_screen> keep(screen);
    int32_t key;
    if (BoxInput(app, screen, input, key)) {
        keep = nullptr;
        // Keys 3 and 13 confirm; 4, 27 and 31 close without calling back. The parent is already
        // current here, so the callback can open another box on top of it, and the redraw comes
        // last to show what it did.
        if ((key == 3 || key == 13) && callback)
            callback(app);
        app->Redraw(true);
    }
}
