// C_application_ui: the application base of the custom-drawn interface. It owns the display, the
// sprite sets, the fonts, the language texts, the settings, the theme colours, the soft keys and
// toolbar, the current screen and the network connection, and turns each frame's input into a
// C_input_state for the application.
#pragma once

#include <cstdint>
#include <vector>

#include "base/core/str.h"
#include "base/core/unknown.h"
#include "base/gfx/sprite_set.h"
#include "base/shell/application.h"
#include "net/connection/net_environment.h"
#include "ui/font.h"
#include "ui/screen.h"
#include "ui/settings.h"
#include "ui/theme_colour.h"

class C_text_field;
class C_zip_archive;
class C_application_ui;
class C_text_doc;
struct C_text_attr;
struct C_text_image;
class C_image;
class C_menu;
class C_bitmap;
struct C_scroll_bar;
struct C_date_time;

// What the document drawer hands to the string drawer for one line.
struct C_line_context {
    C_text_doc* doc;
    int32_t line_height;
    C_rect view;
};

// The progress bar's record: its rectangle, total and value.
struct C_progress_bar {
    C_rect rect;
    int32_t total = 100, value = 0;
};
// What the image loader's progress callback needs: the application and the bar.
struct C_progress_target {
    C_application_ui* app = nullptr;
    C_progress_bar bar;
};

// Border of DrawRoundBox.
struct C_round_border {
    uint32_t colour;
    int32_t radius, width;
};

// The message box's icon value for none.
constexpr int32_t NO_ICON = -1;

// "No text": never looked up; soft keys, menus and boxes test for it.
constexpr int32_t NO_TEXT = 230;
constexpr int32_t kNumTexts = 230;

// One frame's input.
struct C_input_state {
    int32_t elapsed = 0; // ms since the previous frame
    uint32_t held_keys = 0;
    int32_t key = 0; // oldest queued key, 0 none; a released soft key becomes 3 or 4
    uint8_t repeat = 0;
    uint32_t pen_events = 0; // C_display::POINTER_DOWN, _MOVE, _UP
    int32_t pen_x = 0, pen_y = 0;
    bool double_tap = false;
};

class C_application_ui : public C_application, public C_net_environment {
public:
    static constexpr int32_t kDoubleTapMs = 400;
    static constexpr int32_t kDoubleTapDistance = 5;

    // The connection manager serves the connection and the destinations; null is the system's.
    explicit C_application_ui(platform::C_connection_manager* manager = nullptr);
    // Saves the settings (with the connection's traffic totals) and releases everything in order.
    ~C_application_ui() override;

    void Tick() override;

    // Lay every open screen out again after a size change.
    virtual void Relayout(int32_t height, int32_t width) = 0;
    // Draw the current screen, or the main screen when none is open.
    virtual void Redraw(bool full) = 0;
    // The open data package (a new reference).
    virtual C_zip_archive* OpenDataArchive() = 0;
    // A size change gave the screen other fonts and another skin (already loaded from the
    // package); pictures sized by the fonts follow here, before the screens are laid out again.
    virtual void OnFontsChanged(C_zip_archive*) {}
    virtual void ProcessInput(C_input_state* input) = 0;

    // Creates the display (fatal when none can be made) and loads sprites, settings, fonts,
    // texts and buttons.
    bool InitDisplayAndSkin(C_zip_archive* archive);
    // The same on a display the caller made (tests give one on a headless window).
    bool InitOnDisplay(C_display* display, C_zip_archive* archive);
    void CheckDisplaySize();

    // C_net_environment.
    C_net_connection* GetNetConnection() override;
    int32_t GetNetTimeoutMs() const override { return settings.GetNetTimeoutMs(); }
    Cstr_w GetTempFolder() const override { return u"Melodeck\\tmp\\"; }
    bool GetNetLog() const override { return net_log; }
    platform::C_connection_manager* GetConnectionManager() const { return manager_.Get(); }

    bool LoadSettings(C_zip_archive* archive);
    void SaveSettings();

    // Fonts (font.cpp).
    void BuildFonts(C_zip_archive* archive);
    void DrawChar(int32_t x, int32_t y, char16_t c, int32_t font, uint32_t flags, uint32_t colour);
    void DrawGlyphRuns(const C_font_glyphs& glyphs, int32_t style, int32_t glyph, int32_t x, int32_t y,
                       uint32_t colour);
    // Inline codes of an 8-bit text apply; a picture counts its width (the document's entry).
    int32_t GetTextWidth(const void* text, bool wide, int32_t code_page, int32_t font, uint32_t flags,
                         int32_t limit = 0, const C_text_doc* doc = nullptr);
    // Font -1 is the text font of the settings.
    int32_t ResolveFont(int32_t font) const;
    // Advance of one character without the spacing: the space width for a space, else the glyph
    // width (one less when its bit 7 is set), + 1 when bold.
    int32_t GetCharAdvance(char16_t c, int32_t font, bool bold) const;
    const C_font_metrics& GetFontMetrics(int32_t font) const { return font_metrics[font]; }

    // Texts (texts.cpp).
    void LoadTexts(C_zip_archive* archive);
    const char16_t* GetText(int32_t id) const { return text_buffer.data() + text_offsets[id]; }

    // Plain strings (print_text.cpp); results are the drawn width.
    int32_t PrintText(const void* text, bool wide, int32_t x, int32_t y, int32_t code_page, int32_t font,
                      uint32_t flags, uint32_t colour, int32_t limit = 0);
    int32_t PrintString(const Cstr_w& s, int32_t x, int32_t y, int32_t font, uint32_t flags, uint32_t colour,
                        int32_t limit = 0);
    int32_t PrintNarrowString(const Cstr_c& s, int32_t x, int32_t y, int32_t font, uint32_t flags,
                              uint32_t colour, int32_t limit = 0);
    // Flag 1: wide text; flag 2: y is the bottom of the line. Returns end x - start x - 1.
    int32_t PrintTextRaw(const void* text, uint32_t flags, int32_t x, int32_t y, int32_t code_page,
                         int32_t font, uint32_t style, uint32_t colour, int32_t limit);
    // The same with attributes (in and out), a line context (null for plain strings; inline codes
    // 16-21 then end the drawing) and the document whose drawn pictures are listed.
    int32_t PrintTextRaw(const void* text, uint32_t flags, int32_t x, int32_t y, int32_t code_page,
                         C_text_attr& attr, int32_t limit, const C_line_context* line, C_text_doc* doc);
    // Right-aligned in the width when it fits, else left-aligned and cut.
    void PrintTextRight(const char* text, int32_t x, int32_t y, int32_t font, uint32_t colour, int32_t width);
    // The picture of code 23 at pen x on the line ending at bottom; returns the pen advance.
    int32_t DrawInlineImage(const C_text_image& image, int32_t x, int32_t bottom, const C_text_attr& attr,
                            const C_line_context* line);

    // Documents (text_layout.cpp).
    // Bytes of the line starting at text (0 at the end); attributes and height of its end.
    int32_t FitTextLine(const char* text, bool wide, int32_t width, const C_text_doc* doc, C_text_attr& attr,
                        int32_t& line_height);
    void LayoutTextDoc(C_text_doc& doc);
    int32_t MeasureTextDocTo(const C_text_doc& doc, int32_t offset);
    bool ScrollTextDoc(C_text_doc& doc, int32_t pixels);
    void DrawTextDoc(C_text_doc& doc, const C_rect* background = nullptr);
    C_image* LoadInlineImage(const Cstr_w& path, C_text_doc& doc, C_text_image* entry);

    // Menus (menu.cpp).
    void CreateMenu(C_smart_ptr<C_menu>& out, C_menu* parent);
    void LayoutMenu(C_menu* menu, int32_t selected);
    void DrawMenu(C_menu* menu);
    void DrawMenuItems(C_menu* menu);
    int32_t MenuInput(C_smart_ptr<C_menu>& menu, C_input_state* input);

    // Message and question boxes (message_box.cpp).
    void ShowMessage(int32_t title, const Cstr_w& message, uint32_t title_colour, int32_t icon);
    void ShowError(int32_t title, const Cstr_w& message);
    void ShowQuestion(int32_t title, const Cstr_w& message, void (*callback)(C_application_ui*), int32_t left,
                      int32_t right);
    // Draws the screen's parent as if it were current (the screen is held meanwhile).
    void DrawParentScreen(C_screen* screen);

    // Theme colours (theme_colour.cpp).
    uint32_t GetThemeColour(int32_t index) const;
    void UpdateThemeColour(int32_t i);
    void ApplyColourPreset(int32_t n);

    // Screens, soft keys, toolbar (screen.cpp).
    void LayoutSoftKeys();
    bool SoftKeysInput(C_input_state* input, bool& redraw);
    void DrawSoftKeys(int32_t left_text, int32_t right_text, uint32_t shadow);
    int32_t ToolbarInput(C_input_state* input, bool& redraw, uint32_t enabled);
    void DrawToolbar(const int32_t icons[4], uint32_t enabled);
    // Stored clamped to the screen, so the routines writing into the back buffer stay inside it.
    void SetClipRect(const C_rect& rect);
    void DrawTitle(const char16_t* title, uint32_t colour);
    // Makes the screen current (the new reference is taken first).
    void SetScreen(C_screen* screen) { current_screen = screen; }
    // Closing: the parent becomes current, then a full redraw.
    void CloseScreen();

    // Drawing helpers.
    void DrawFrame(const C_rect& rect, uint32_t colour_a, uint32_t colour_b);
    void DrawShadow(const C_rect& rect);
    void DrawGroove(int32_t x, int32_t width, int32_t y, uint32_t colour);
    // The rest (draw.cpp).
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
    void DrawDottedFrame(const C_rect& rect, uint32_t colour_a, uint32_t colour_b);
    void DrawPanel(const C_rect& rect, uint32_t fill, uint32_t title_colour);
    void PrintBoxTitle(const C_rect& rect, const char16_t* text);
    void FillBackgroundBelow(int32_t y);
    void DimScreen();
    void FillPixels(const C_rect& rect, uint16_t pixel);
    void DrawScrollBar(const C_scroll_bar* bar);
    void DrawProgressBar(const C_progress_bar& bar, uint32_t colour, bool bevel, uint32_t background);
    void DrawProgressBox(int32_t title, const char16_t* line, C_progress_target& out, int32_t total);
    void DrawTrafficBox(C_smart_ptr<C_bitmap>& cache, bool keep, int32_t y = -1);
    void DrawRoundBox(const C_rect& rect, uint32_t outside, uint32_t fill, const C_round_border& border);
    void TintImage(C_image* image, uint32_t argb);
    void BlitImageAlpha(C_image* picture, C_image* opacity, int32_t x, int32_t y, const C_rect* source);
    void BlitImageAdditive(C_image* image, int32_t x, int32_t y);
    void FormatDate(const C_date_time& date, Cstr_w& out, bool short_form);
    void FormatTime(const C_date_time& time, Cstr_w& out, bool seconds);
    // Both the application's clip rect and the display's.
    void SetClip(const C_rect& rect);

    // Text fields (text_field.cpp).
    void DrawTextField(C_text_field* field, bool with_box);
    void ScrollTextFieldToCaret(C_text_field* field);
    // Pen placement, drags and double-tap word selection; true when the pen was the field's.
    bool TextFieldPenInput(C_text_field* field, C_input_state* input);

    // Fields.
    int32_t normal_font = 0;
    int32_t small_font = 1;
    C_smart_ptr<C_sprite_set> skin_sprites;
    C_soft_key soft_keys[2];
    C_smart_ptr<C_sprite_set> button_sprites;
    C_soft_key toolbar[4];
    uint32_t last_pen_down_ms = 0;
    int32_t last_pen_x = 0, last_pen_y = 0;
    int32_t screen_width = 0, screen_height = 0;
    C_rect clip_rect;
    bool present_pending = false;
    const C_font_metrics* font_metrics;
    C_font_glyphs fonts[3];
    C_settings settings;
    uint32_t theme_colours[C_settings::kNumColours] = {};
    // -1 nothing pending, 0 hide, other values show.
    int32_t pending_input_panel = -1;
    std::vector<char16_t> text_buffer;
    uint16_t text_offsets[kNumTexts] = {};
    int32_t code_page_kind = 1;
    C_smart_ptr<C_screen> current_screen;
    C_smart_ptr<C_net_connection> net_connection;
    bool net_log = false;
    bool active = true;

private:
    void InitAfterDisplay(C_zip_archive* archive);
    void IdleRelease(int32_t elapsed);

    C_smart_ptr<platform::C_connection_manager> manager_;
};

// The desktop has no input panel: the wanted state is recorded, shown only while the text fields
// allow it.
void ShowInputPanel(C_display* display, bool show);
bool IsInputPanelShown();
// Set by the text fields.
extern bool g_input_panel_allowed;
