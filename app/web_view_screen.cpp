// The text view's shared operations.
#include "app/web_view_screen.h"

#include "base/display/display.h"
#include "ui/application_ui.h"
#include "ui/font.h"

namespace {

// Turns pen presses, keys and frame ticks into scrolling and link selection for a formatted text.
// The pen and key handlers don't move the text: they change the selected link in the view's doc,
// or leave a pixel count in the caller's scroll or a speed in scroll_speed. TextViewScrollTick
// then turns one of these into movement, so it has to get the same scroll variable after the
// handlers have run. After a scroll, TextViewKeepLinkVisible carries the selection along.
uint32_t ReadId(const char* p) {
    // The low byte comes first, so 34 12 gives 0x1234. Ids stay within 0..65535, which leaves the
    // negative values free as markers.
    return uint32_t(uint8_t(p[1])) | uint32_t(uint8_t(p[2])) << 8;
}

// The top of the selected link in view pixels (0 is the view's top).
int32_t SelectedLinkTop(C_application_ui& app, const C_text_doc& doc) {
    return app.MeasureTextDocTo(doc, doc.selected_pos) - doc.scroll_pos;
}

int32_t LineHeight(C_application_ui& app) {
    return app.GetFontMetrics(app.ResolveFont(-1)).line_height;
}

// The link id under the pen, or -1: the line under the pen is laid out again and walked character
// by character until its width passes the pen's x.
int32_t LinkUnderPen(C_application_ui& app, C_text_doc& doc, int32_t pen_x, int32_t pen_y) {
    if (doc.wide)
        return -1;
    const char* begin = doc.Bytes();
    const char* end = doc.BytesEnd();
    const char* p = begin + doc.first_line;
    C_text_attr attr = doc.first_attr;
    int32_t y = doc.view.y - doc.pixel_offset;
    while (p < end) {
        // The width measurement and the open-link test below need the attributes at the line's
        // start, so they are copied before FitTextLine gets attr.
        C_text_attr line_attr = attr;
        int32_t h = 0;
        const int32_t n = app.FitTextLine(p, false, doc.view.w, &doc, attr, h);
        // Without progress p would stay put and the loop would not end.
        if (n <= 0)
            return -1;
        if (pen_y < y + h) {
            // Which link is open at each point of the line, from its start.
            int32_t link = line_attr.in_link ? -2 : -1;
            // A link open at the line's start: find its id from the nearest start code before.
            if (link == -2) {
                for (const char* q = p; q > begin; q--)
                    if (uint8_t(q[-1]) == TEXT_CODE_LINK_START && IsWholeTextCode(q - 1, end)) {
                        link = int32_t(ReadId(q - 1));
                        break;
                    }
            }
            const char* c = p;
            const char* line_end = p + n;
            while (c < line_end) {
                const uint8_t unit = uint8_t(*c);
                if ((unit == TEXT_CODE_LINK_START || unit == TEXT_CODE_LINK_END) && IsWholeTextCode(c, end))
                    link = unit == TEXT_CODE_LINK_START ? int32_t(ReadId(c)) : -1;
                const char* next = c;
                SkipTextCode(next, end);
                if (!IsTextCode(unit) || unit == TEXT_CODE_WIDE_CHAR || unit == TEXT_CODE_IMAGE) {
                    // The width of the line up to and including this character.
                    const int32_t w = app.GetTextWidth(p, false, doc.code_page, line_attr.font,
                                                       line_attr.style, int32_t(next - p), &doc);
                    // The first character whose right edge passes the pen wins: with view.x 10 and
                    // widths 8 and 16, a pen x of 18 falls on the second.
                    if (doc.view.x + w > pen_x)
                        return link;
                }
                c = next;
            }
            return -1;
        }
        y += h;
        p += n;
    }
    return -1;
}

} // namespace

bool TextViewPenInput(C_application_ui& app, C_web_view_screen& view, const C_input_state* input,
                      int32_t& scroll, bool& redraw) {
    const uint32_t ev = input->pen_events;
    if (view.dragging) {
        if (ev & C_display::POINTER_MOVE) {
            // Moving the pen up scrolls down the text: from 100 to 90 adds 10. drag_y follows the
            // pen so that each move counts once.
            scroll += view.drag_y - input->pen_y;
            view.drag_y = input->pen_y;
        }
        if (ev & C_display::POINTER_UP)
            view.dragging = false;
    }
    if (!(ev & C_display::POINTER_DOWN) || !IsPenInRect(input, view.doc.view))
        return false;
    C_text_doc& doc = view.doc;
    view.dragging = true;
    view.drag_y = input->pen_y;
    const int32_t link = LinkUnderPen(app, doc, input->pen_x, input->pen_y);
    if (link >= 0 && link == doc.selected_link)
        return true;
    if (link < 0) {
        if (doc.selected_link >= 0) {
            doc.selected_link = -1;
            doc.selected_pos = -1;
            redraw = true;
        }
        return false;
    }
    // Select it: walk the links from the start until its id comes.
    doc.selected_link = -1;
    doc.selected_pos = -1;
    // SelectNextLink sets the link's position along with its id, which assigning the id alone
    // would not.
    while (doc.SelectNextLink())
        if (doc.selected_link == link)
            break;
    redraw = true;
    return false;
}

bool TextViewKeyInput(C_application_ui& app, C_web_view_screen& view, const C_input_state* input,
                      int32_t& scroll, bool& redraw) {
    const bool up = input->key == C_display::KEY_UP;
    if (!up && input->key != C_display::KEY_DOWN)
        return false;
    if (input->held_keys & C_display::HELD_SHIFT) {
        // The speed is set, not added to, so repeated keys do not pile it up.
        view.scroll_speed = up ? -256 : 256;
        return true;
    }
    C_text_doc& doc = view.doc;
    const int32_t line = LineHeight(app);
    scroll = up ? -line : line;
    if (doc.links.IsEmpty())
        return true;
    // SelectNextLink and SelectPreviousLink change the selection before it is known whether the
    // new link is visible, so the old one is kept for putting back.
    const int32_t old_link = doc.selected_link, old_pos = doc.selected_pos;
    if (!up) {
        if (doc.SelectNextLink()) {
            const int32_t top = SelectedLinkTop(app, doc);
            // At the document's end no further scrolling can bring the link up, so it is taken
            // even when its line does not fit. Elsewhere, with a view 200 high and lines of 16, a
            // top of 184 is accepted and 185 is not.
            const bool at_end = doc.scroll_pos + doc.view.h >= doc.total_height;
            if (top + line <= doc.view.h || at_end) {
                scroll = 0;
                redraw = true;
                return true;
            }
        }
    } else if (doc.selected_pos >= 0 && doc.SelectPreviousLink()) {
        if (SelectedLinkTop(app, doc) >= 0) {
            scroll = 0;
            redraw = true;
            return true;
        }
    }
    // No link was in reach: the old selection stays and the line of scroll set above stands.
    doc.selected_link = old_link;
    doc.selected_pos = old_pos;
    return true;
}

void TextViewScrollTick(C_application_ui& app, C_web_view_screen& view, int32_t elapsed, int32_t& scroll,
                        bool& redraw) {
    int32_t pixels = 0;
    if (view.scroll_speed) {
        const int32_t v = view.scroll_speed;
        const int64_t decay = int64_t(elapsed) * 200;
        int32_t next;
        if (v > 0)
            next = decay >= v ? 0 : int32_t(v - decay);
        else
            next = decay >= -int64_t(v) ? 0 : int32_t(v + decay);
        view.scroll_speed = next;
        // Subtracting the whole-pixel parts carries fractions over between ticks: going from 1000
        // to 800 moves 0 pixels (3 - 3), from 800 to 600 moves 1 (3 - 2).
        pixels = (v >> 8) - (next >> 8);
    } else {
        pixels = scroll;
    }
    // Cleared even when the speed was used instead, so an old line of scroll is not applied later.
    scroll = 0;
    if (!pixels)
        return;
    if (app.ScrollTextDoc(view.doc, pixels))
        redraw = true;
    if (view.doc.selected_pos >= 0) {
        TextViewKeepLinkVisible(app, view, pixels < 0);
        redraw = true;
    }
    view.scroll_bar.position = view.doc.scroll_pos;
}

void TextViewKeepLinkVisible(C_application_ui& app, C_web_view_screen& view, bool upward) {
    C_text_doc& doc = view.doc;
    if (doc.selected_pos < 0)
        return;
    if (upward) {
        // Scrolling up pushes links out at the bottom. When there is no earlier link the loop ends
        // and the selection stays where it is.
        while (SelectedLinkTop(app, doc) >= doc.view.h)
            if (!doc.SelectPreviousLink())
                break;
    } else {
        while (SelectedLinkTop(app, doc) < 0)
            if (!doc.SelectNextLink())
                break;
    }
}
