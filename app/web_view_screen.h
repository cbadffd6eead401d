// C_web_view_screen: the screen kind that owns a formatted-text view (the web search's pages, the
// picture viewer), with the view's shared pen, key and smooth-scrolling operations.
#pragma once

#include <cstdint>

#include "base/core/str.h"
#include "base/core/unknown.h"
#include "net/http/http_download.h"
#include "ui/draw.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/text_doc.h"

class C_application_ui;
struct C_input_state;

class C_web_view_screen : public C_screen {
public:
    C_web_view_screen(E_screen_id id, C_screen* parent) : C_screen(id, parent) {}

    C_smart_ptr<C_menu> menu;
    C_http_download image_download; // the inline pictures of the view
    // The view: its rectangle is doc.view; the selected link (16-bit id, -1 none) and the text
    // position of its start are doc.selected_link and doc.selected_pos; the text is the doc's.
    C_text_doc doc;
    C_text_attr attr;
    C_scroll_bar scroll_bar;
    int32_t scroll_speed = 0; // pending, 1/256 pixel; + down
    bool dragging = false;
    int32_t drag_y = 0;
};

// Pen on the view: a drag scrolls; a pen down selects the link under it. True when the pen went
// down on the link already selected (the caller opens it). scroll gets the pixels to scroll.
bool TextViewPenInput(C_application_ui& app, C_web_view_screen& view, const C_input_state* input,
                      int32_t& scroll, bool& redraw);
// Keys 21 (up) and 23 (down): Shift gives a one-pixel speed, else a line of scroll, moving between
// the visible links instead where there are any. True when the key was one of the two.
bool TextViewKeyInput(C_application_ui& app, C_web_view_screen& view, const C_input_state* input,
                      int32_t& scroll, bool& redraw);
// Every frame: the pending speed decays toward 0 by elapsed x 200 and scrolls by what it lost in
// whole pixels; without a speed the pending scroll is applied.
void TextViewScrollTick(C_application_ui& app, C_web_view_screen& view, int32_t elapsed, int32_t& scroll,
                        bool& redraw);
// Moves the selection onto the view: upward, while it lies below the bottom, to the previous link;
// downward, while it lies above the top, to the next.
void TextViewKeepLinkVisible(C_application_ui& app, C_web_view_screen& view, bool upward);
