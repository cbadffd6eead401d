// The drawing helpers: lines, dotted frames, panels, dimming, scroll bars, progress bars and the
// progress box, the traffic box, rounded boxes, blended blits, and the date, time and size formats.
#include "ui/draw.h"

#include <algorithm>
#include <string>

#include "base/core/date_time.h"
#include "base/display/display.h"
#include "base/gfx/bitmap.h"
#include "ui/application_ui.h"
#include "ui/image/image.h"

namespace {

// Draws shapes, bars, boxes and blended images on a 5-6-5 back buffer, partly with the display's
// FillRect and partly by writing pixels. The direct writers address a pixel as y * screen_width +
// x and bound the coordinates themselves. Split, Blend and Join do the colour arithmetic for
// tints, blits and rounded corners. ScrollBarInput and DrawScrollBar share one C_scroll_bar: the
// first moves its position and sets its paging state, the second shows both. DrawProgressBar and
// BlitImageAlpha set present_pending for a later tick, while the progress box presents at once.
uint16_t ToPixel(uint32_t rgb) {
    return uint16_t((((rgb >> 16) & 0xff) >> 3) << 11 | (((rgb >> 8) & 0xff) >> 2) << 5 |
                    ((rgb & 0xff) >> 3));
}

// 5-6-5 channels widened to 8 bits and back.
void Split(uint16_t p, int32_t c[3]) {
    // The low bits stay zero, so white becomes 248, 252, 248, and Join gives back exactly the
    // pixel that was split.
    c[0] = (p >> 11) << 3;
    c[1] = ((p >> 5) & 0x3f) << 2;
    c[2] = (p & 0x1f) << 3;
}
// Each channel must lie in 0-255; a green of 256 would spill into the red bits.
uint16_t Join(const int32_t c[3]) {
    return uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
}

// The weight a runs from 0 (all from) to 256 (all to). Going from 0 to 248 with a = 128 gives 124,
// which Join stores as 15 and Split reads back as 120.
uint16_t Blend(uint16_t from, uint16_t to, int32_t a) {
    int32_t f[3], t[3], o[3];
    Split(from, f);
    Split(to, t);
    for (int i = 0; i < 3; i++)
        o[i] = (t[i] * a + f[i] * (256 - a)) / 256;
    return Join(o);
}

// The screen area of an image drawn at (x, y), cut to the clip rect; false when nothing is left.
bool ClipToRect(const C_rect& clip, int32_t& x, int32_t& y, int32_t& sx, int32_t& sy, int32_t& w,
                int32_t& h) {
    // A cut on the left or top moves the source start along, so the visible part stays in place: x
    // = -5, w = 20 and a clip starting at 0 give sx + 5, w = 15, x = 0.
    if (x < clip.x) {
        sx += clip.x - x, w -= clip.x - x, x = clip.x;
    }
    if (y < clip.y) {
        sy += clip.y - y, h -= clip.y - y, y = clip.y;
    }
    // Measured from the x and y already moved above. The results can be zero or negative, so a
    // caller must stop on false.
    w = std::min(w, clip.x + clip.w - x);
    h = std::min(h, clip.y + clip.h - y);
    return w > 0 && h > 0;
}

int32_t TextLength(const char16_t* t) {
    int32_t n = 0;
    while (t[n])
        n++;
    return n;
}

} // namespace

void C_application_ui::SetClip(const C_rect& rect) {
    SetClipRect(rect);
    // Passes on the stored rect, not the argument, so FillRect and the direct pixel writers obey
    // the same clamped bounds.
    GetDisplay()->SetClipRect(clip_rect);
}

// For vertical and horizontal lines: when x1 and x2 differ, y2 is ignored. The far end is left
// out, so x from 10 to 20 fills 10 to 19.
void C_application_ui::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    if (x1 == x2)
        GetDisplay()->FillRect(C_rect(x1, std::min(y1, y2), 1, std::abs(y1 - y2)), colour);
    else
        GetDisplay()->FillRect(C_rect(std::min(x1, x2), y1, std::abs(x1 - x2), 1), colour);
}

// The frame runs one pixel outside the rect. The colour depends on the parity of the screen
// coordinates, so the dots of neighbouring frames line up.
void C_application_ui::DrawDottedFrame(const C_rect& r, uint32_t a, uint32_t b) {
    uint16_t* pixels = static_cast<uint16_t*>(GetDisplay()->GetBackBuffer());
    const uint16_t pa = ToPixel(a), pb = ToPixel(b);
    const C_rect& c = clip_rect;
    auto put = [&](int32_t x, int32_t y) {
        // These writes bypass FillRect, so each point is tested here; clip_rect is kept within the
        // screen by SetClipRect.
        if (x >= c.x && y >= c.y && x < c.x + c.w && y < c.y + c.h)
            pixels[y * screen_width + x] = ((x ^ y) & 1) ? pa : pb;
    };
    // The two rows include the corners and the columns below cover just the rect's height.
    for (int32_t x = r.x - 1; x <= r.x + r.w; x++)
        put(x, r.y - 1), put(x, r.y + r.h);
    for (int32_t y = r.y; y < r.y + r.h; y++)
        put(r.x - 1, y), put(r.x + r.w, y);
}

void C_application_ui::DrawPanel(const C_rect& r, uint32_t fill, uint32_t title_colour) {
    C_display* d = GetDisplay();
    DrawFrame(r, ScaleColour(fill, 0x18000), ScaleColour(fill, 0xc000));
    // A title colour of 0 means no band, so a black title needs a nonzero top byte.
    if (title_colour) {
        // With a cell height of 16 the band is 20 pixels; in a panel 12 high it shrinks to 12 and
        // the fill below it gets height 0.
        const int32_t band = std::min(r.h, GetFontMetrics(normal_font).cell_height + 4);
        d->FillRect(C_rect(r.x, r.y, r.w, band), title_colour);
        d->FillRect(C_rect(r.x, r.y + band, r.w, r.h - band), fill);
    } else {
        d->FillRect(r, fill);
    }
}

void C_application_ui::PrintBoxTitle(const C_rect& r, const char16_t* text) {
    // The same font sizes the band in DrawPanel: with a cell 16 high the band is 20 and the text
    // starts 4 pixels down.
    const C_font_metrics& m = GetFontMetrics(normal_font);
    PrintText(text, true, r.x + m.cell_width, r.y + m.cell_height / 4, 0, normal_font, TEXT_BOLD, 0,
              -(r.w - m.average_width));
}

void C_application_ui::FillBackgroundBelow(int32_t y) {
    GetDisplay()->FillRect(C_rect(0, y, screen_width, screen_height - y), GetThemeColour(COLOUR_BARS));
}

void C_application_ui::DimScreen() {
    GetDisplay()->FillRect(C_rect(0, 0, screen_width, screen_height), 0xc0404040);
}

void C_application_ui::FillPixels(const C_rect& rect, uint16_t pixel) {
    C_rect r;
    // The intersection keeps the direct writes below inside the clip rect; the std::max turns a
    // negative width into no pixels.
    IntersectRect(r, rect, clip_rect);
    uint16_t* pixels = static_cast<uint16_t*>(GetDisplay()->GetBackBuffer());
    for (int32_t y = r.y; y < r.y + r.h; y++)
        std::fill_n(pixels + y * screen_width + r.x, std::max(r.w, 0), pixel);
}

// Scroll bars.

namespace {

struct C_bar_geometry {
    bool vertical;
    int32_t length; // L: the track inside the frame
    int32_t start;  // the bar's first pixel along its length
};

// The longer side sets the direction, and a square bar counts as horizontal. One frame pixel comes
// off each end, so a bar 100 high has a track of 98.
C_bar_geometry Geometry(const C_scroll_bar& b) {
    const bool v = b.rect.h > b.rect.w;
    return {v, (v ? b.rect.h : b.rect.w) - 2, v ? b.rect.y : b.rect.x};
}

} // namespace

void C_application_ui::DrawScrollBar(const C_scroll_bar* b) {
    if (!b->visible)
        return;
    C_display* d = GetDisplay();
    const uint32_t c = GetThemeColour(COLOUR_SCROLL_BAR);
    const C_rect& r = b->rect;
    d->FillRect(r, c);
    DrawFrame(r, ScaleColour(c, 0xc000), ScaleColour(c, 0x14000));
    const C_bar_geometry g = Geometry(*b);
    // With no total the thumb fills the track. A track of 98, a total of 200 and a page of 50 give
    // a thumb of 24; position 75 then puts it at 74 * 75 / 150 = 37.
    int32_t thumb = g.length, offset = 0;
    if (b->total != 0)
        thumb = int32_t(std::min<int64_t>(g.length, int64_t(g.length) * b->page / b->total));
    // Scales over the track the thumb leaves free, so the last position ends flush: offset 74 plus
    // thumb 24 is 98. A page larger than the total leaves no free track and the offset is 0.
    if (b->total != b->page && b->total - b->page != 0)
        offset = int32_t(int64_t(g.length - thumb) * std::min(b->position, b->total - b->page) /
                         (b->total - b->page));
    // Builds the rect of n track pixels starting at from, inset by the frame, so the drawing below
    // need not care about the direction.
    auto along = [&](int32_t from, int32_t n) {
        return g.vertical ? C_rect(r.x + 1, r.y + 1 + from, r.w - 2, n)
                          : C_rect(r.x + 1 + from, r.y + 1, n, r.h - 2);
    };
    // ScrollBarInput sets paging while a press pages: 1 shades the track before the thumb, 2 the
    // track after it.
    if (b->paging == 1)
        d->FillRect(along(0, offset), 0x40000000);
    else if (b->paging == 2)
        d->FillRect(along(offset + thumb, g.length - offset - thumb), 0x40000000);
    const uint32_t t = ScaleColour(c, 0x7000);
    // The thumb's frame lies inside its rect, so a thumb at either end stays on the track.
    const C_rect tr = along(offset, thumb);
    d->FillRect(tr, t);
    DrawFrame(C_rect(tr.x + 1, tr.y + 1, tr.w - 2, tr.h - 2), 0xf0e0e0e0, ScaleColour(t, 0x8000));
}

// Returns 0 when the input is not the bar's, 1 when it was taken without a move and 2 when it
// moved the position. A drag_start of -1 means no drag; otherwise it is the pen coordinate where
// the drag began.
int32_t ScrollBarInput(C_scroll_bar* b, const C_input_state* input) {
    if (!b->visible)
        return 0;
    const C_bar_geometry g = Geometry(*b);
    if (g.length < 1)
        return 0;
    const uint32_t ev = input->pen_events;
    const int32_t p = g.vertical ? input->pen_y : input->pen_x;
    if (b->drag_start == -1) {
        // A move alone starts nothing: it takes a pen event on the bar or a press that is already
        // repeating.
        if (!(ev & (C_display::POINTER_DOWN | C_display::POINTER_UP)) && !b->repeating)
            return 0;
        const C_rect& r = b->rect;
        // Reaches 3 pixels past both long sides, so a bar 8 wide takes the pen over 14. The frame
        // pixels at the ends are left out, which keeps the track coordinate below from going
        // negative.
        const C_rect hit = g.vertical ? C_rect(r.x - 3, r.y + 1, r.w + 6, r.h - 2)
                                      : C_rect(r.x + 1, r.y - 3, r.w - 2, r.h + 6);
        if (!IsPenInRect(input, hit))
            return 0;
        bool act = false;
        if (ev & C_display::POINTER_DOWN) {
            b->repeating = true;
            // The first repeat comes after 350 ms, later ones every 75 ms.
            b->repeat_timer = 350;
            act = true;
        } else if (b->repeating) {
            b->repeat_timer -= input->elapsed;
            if (b->repeat_timer <= 0) {
                // Set, not added to, so a long frame yields one step instead of a burst.
                b->repeat_timer = 75;
                act = true;
            }
        }
        if (ev & C_display::POINTER_UP) {
            b->drag_start = -1;
            b->repeating = false;
            b->paging = 0;
        }
        if (!act)
            return 1;
        // Converts the pen to the scale of total: 49 pixels into a track of 98 with a total of 200
        // is 100. With position 75 and page 50, values 75 to 124 lie on the visible page, lower
        // ones page back and higher ones page on.
        const int64_t m = int64_t(p - (g.start + 1)) * b->total / g.length;
        if (m < b->position) {
            b->position = std::max(b->position - b->page, 0);
            if (b->repeating)
                b->paging = 1;
            return 2;
        }
        if (m >= int64_t(b->position) + b->page) {
            // Stops at the last full page; the outer limit gives 0 when the page is larger than
            // the total.
            b->position = std::max(std::min(b->position + b->page, b->total - b->page), 0);
            if (b->repeating)
                b->paging = 2;
            return 2;
        }
        // The pen is on the visible page, so a drag begins. A held press also gets here once
        // paging has brought the page under the pen, and then turns into a drag.
        b->drag_start = p;
        b->drag_position = b->position;
        b->paging = 0;
        return 1;
    }
    if (ev & C_display::POINTER_UP) {
        b->drag_start = -1;
        b->repeating = false;
        b->paging = 0;
        return 1;
    }
    // Worked out from the start of the drag, not from the previous frame, so rounding does not
    // pile up and a pen that overshoots the end and returns finds the same position again.
    const int64_t moved = int64_t(p - b->drag_start) * b->total / g.length + b->drag_position;
    const int32_t pos = int32_t(std::max<int64_t>(std::min<int64_t>(moved, b->total - b->page), 0));
    if (pos == b->position)
        return 1;
    b->position = pos;
    return 2;
}

// Scrolls the selected row into view and shows one more row beyond it when there is one. With page
// 5, total 20 and first 0, selecting row 5 first gives 1; the row is then the last visible one, so
// first becomes 2.
void ClampListScroll(C_list_view* list) {
    // A reference: the steps below change list->first itself.
    int32_t& f = list->first;
    const int32_t s = list->selected, v = list->bar.page, n = list->bar.total;
    // A single visible row has no room for a neighbour, so the selection alone decides.
    if (v == 1) {
        f = s;
    } else {
        if (s < f)
            f = s;
        else if (s >= f + v)
            f = s - v + 1;
        if (s == f && f > 0)
            f--;
        else if (s == f + v - 1 && f < n - v)
            f++;
    }
    // The limit to 0 is applied last, so a list shorter than its page starts at row 0 even though
    // n - v is negative.
    f = std::max(std::min(f, n - v), 0);
    list->bar.position = f;
}

// Progress.

void C_application_ui::DrawProgressBar(const C_progress_bar& bar, uint32_t colour, bool bevel,
                                       uint32_t background) {
    C_display* d = GetDisplay();
    if (background == 0)
        background = 0xff808080;
    C_rect in = bar.rect;
    d->FillRect(in, background);
    if (bevel) {
        DrawFrame(in, ScaleColour(background, 0xc000), ScaleColour(background, 0x14000));
        in = C_rect(in.x + 1, in.y + 1, in.w - 2, in.h - 2);
    }
    int32_t f = 0;
    // Negative values count as 0 and values past the total fill the bar: 30 of 120 on a width of
    // 100 gives 25.
    if (bar.total != 0 && in.w > 0)
        f = int32_t(std::min<uint64_t>(uint64_t(in.w), uint64_t(in.w) * uint32_t(std::max(bar.value, 0)) /
                                                           uint32_t(bar.total)));
    // A colour of 0 asks for the rainbow instead of a solid fill.
    if (colour) {
        d->FillRect(C_rect(in.x, in.y, f, in.h), colour);
    } else {
        if (bevel && f > 0)
            DrawFrame(C_rect(in.x, in.y, f, in.h), 0xf0e0e0e0, ScaleColour(0xff204060, 0x8000));
        // A quarter of the whole width, not of the filled part, so a column keeps its colour while
        // the bar grows. The quarters run red to yellow, yellow to green, green to cyan and cyan
        // to blue; the minimum of 1 avoids a division by zero on narrow bars.
        const int32_t q = std::max(in.w / 4, 1);
        for (int32_t i = 0; i < f; i++) {
            // The cap matters in the last quarter, which takes the rest of the division: at width
            // 103, q is 25 and k reaches 27, which would otherwise make green negative.
            auto ramp = [&](int32_t k) { return std::min(255, 255 * k / q); };
            int32_t r = 0, g = 0, b = 0;
            if (i < q)
                r = 255, g = ramp(i);
            else if (i < 2 * q)
                g = 255, r = 255 - ramp(i - q);
            else if (i < 3 * q)
                g = 255, b = ramp(i - 2 * q);
            else
                b = 255, g = 255 - ramp(i - 3 * q);
            d->FillRect(C_rect(in.x + i, in.y, 1, in.h),
                        0xff000000 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        }
    }
    present_pending = true;
}

// Here data must be a C_progress_target with app and bar filled in, as DrawProgressBox leaves it.
// Just the bar's rect is presented, at once, without waiting for Tick.
void ImageLoadProgress(int32_t value, void* data) {
    C_progress_target* t = static_cast<C_progress_target*>(data);
    t->bar.value = value;
    t->app->DrawProgressBar(t->bar, 0, true, 0);
    t->app->GetDisplay()->Present(&t->bar.rect, 1);
}

void C_application_ui::DrawProgressBox(int32_t title, const char16_t* line, C_progress_target& out,
                                       int32_t total) {
    const C_font_metrics& m = GetFontMetrics(normal_font);
    const int32_t W = screen_width, H = screen_height, lh = m.line_height, aw = m.average_width;
    // At most 30 average characters wide, with 3 pixels left on each side: on a 240-pixel screen
    // an average width of 6 gives 180, one of 9 gives 234. A line of text adds one row.
    const int32_t d = std::min(W - 6, 30 * aw), b = (line ? 4 : 3) * lh;
    const C_rect box((W - d) / 2, (H - b) / 2, d, b);
    // Redrawing first puts back the plain screen, so a second box does not dim an already dimmed
    // picture.
    Redraw(false);
    DimScreen();
    DrawPanel(box, 0xffc0c0c0, 0xffa0a0ff);
    DrawShadow(box);
    PrintBoxTitle(box, GetText(title));
    // The target must outlive the work that reports through ImageLoadProgress, which reads the
    // application and the bar from it.
    out.app = this;
    out.bar.rect = C_rect(box.x + aw, box.y + 7 * lh / 4, d - 2 * aw, lh);
    if (line) {
        out.bar.rect.y += lh;
        PrintText(line, true, box.x + aw / 2, box.y + 3 * lh / 2, 0, normal_font, 0, 0, -(d - aw));
    }
    out.bar.total = total;
    out.bar.value = 0;
    DrawProgressBar(out.bar, 0, true, 0);
    GetDisplay()->Present(nullptr, 0);
}

// The traffic box.

void C_application_ui::DrawTrafficBox(C_smart_ptr<C_bitmap>& cache, bool keep, int32_t y) {
    // Exactly one of the two options must be set; with both or neither there is no box.
    const uint32_t which =
        settings.options & (C_settings::OPT_TRAFFIC_SESSION | C_settings::OPT_TRAFFIC_TOTAL);
    if (!net_connection ||
        (which != C_settings::OPT_TRAFFIC_SESSION && which != C_settings::OPT_TRAFFIC_TOTAL))
        return;
    const bool run = which == C_settings::OPT_TRAFFIC_SESSION;
    const uint32_t sent = run ? net_connection->bytes_sent_run : net_connection->total_bytes_sent;
    const uint32_t received = run ? net_connection->bytes_received_run : net_connection->total_bytes_received;
    if (!sent && !received)
        return;
    C_display* d = GetDisplay();
    const C_font_metrics& m = GetFontMetrics(small_font);
    const int32_t aw = m.average_width, lh = m.line_height;
    const char16_t *t_sent = GetText(103), *t_received = GetText(104);
    // Room for the longer label and nine more characters, so the width does not jump as the
    // numbers grow. A label of 5 with an average width of 6 gives 14 * 7 + 1 = 99, rounded up to
    // the even 100.
    int32_t c = (std::max(TextLength(t_sent), TextLength(t_received)) + 9) * (aw + 1) + 1;
    c = (c + 1) & ~1;
    const C_sprite_set::C_sprite* corner = skin_sprites->GetSprite(58);
    const int32_t x = c / 12, height = 3 * lh / 2, sw = corner->width, sh = corner->height;
    if (y == -1)
        y = screen_height - c / 12 - 5 * lh / 2 - sh;
    const int32_t ox = c / 12 + 2 * aw, oy = y - sh / 3;
    // The cache holds the area behind the texts, cut to the screen.
    C_rect area;
    IntersectRect(area, C_rect(ox, oy, c, 2 * lh), C_rect(0, 0, screen_width, screen_height));
    // Restoring the saved area wipes the old numbers without painting the box again. The cache
    // keeps no position, so it fits just the place and screen size it was taken at.
    if (cache && cache->GetWidth() > 0) {
        cache->Draw(area.x, area.y);
    } else {
        d->FillRect(C_rect(x, y, c, height), 0x80ffffff);
        d->FillRect(C_rect(x, y, 1, height), 0xc0000000);
        d->FillRect(C_rect(x + c - 1, y, 1, height), 0xc0000000);
        d->FillRect(C_rect(x + sw, y - sh, c - 2 * sw, sh), 0x80ffffff);
        d->FillRect(C_rect(x + sw, y - sh, c - 2 * sw, 1), 0xc0000000);
        d->FillRect(C_rect(x + sw, y + height, c - 2 * sw, sh), 0x80ffffff);
        d->FillRect(C_rect(x + sw, y + height + sh - 1, c - 2 * sw, 1), 0xc0000000);
        const int32_t at[4][2] = {
            {x, y - sh}, {x + c - sw, y - sh}, {x, y + height}, {x + c - sw, y + height}};
        // Sprites 58 to 61 are the corners in the order of the table: top left, top right, bottom
        // left, bottom right.
        for (int i = 0; i < 4; i++) {
            const C_sprite_set::C_sprite* s = skin_sprites->GetSprite(58 + i);
            skin_sprites->Draw(at[i][0] + s->hot_x, at[i][1] + s->hot_y, 58 + i);
        }
        // Saved after the box is painted and before the texts, so it holds the bare background for
        // the next numbers. The area was cut to the screen, which keeps the copy inside the back
        // buffer.
        if (keep && area.w > 0 && area.h > 0) {
            cache.Attach(CreateDisplayBitmap(d));
            if (cache->Create(area.w, area.h)) {
                const uint16_t* src = static_cast<const uint16_t*>(d->GetBackBuffer());
                // Back buffer rows are screen_width pixels apart, bitmap rows GetPitch() bytes
                // apart, hence the byte pointer.
                for (int32_t row = 0; row < area.h; row++)
                    std::copy_n(src + (area.y + row) * screen_width + area.x, area.w,
                                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(cache->GetPixels()) +
                                                            row * cache->GetPitch()));
            } else {
                // Dropping the bitmap that could not be created makes the next call paint the
                // whole box again.
                cache = nullptr;
            }
        }
    }
    Cstr_w s, size;
    FormatSize(sent, size, false, false);
    s = t_sent;
    s.AppendFormat(u" %") << size;
    PrintText(s.Text(), true, ox + 1, oy, 0, small_font, 0, 0);
    FormatSize(received, size, false, false);
    s = t_received;
    s.AppendFormat(u" %") << size;
    PrintText(s.Text(), true, ox + 1, oy + lh, 0, small_font, 0, 0);
}

// Rounded boxes.

namespace {

// Bounds the tables below. DrawRoundBox limits its radius to this; DrawRoundCorner relies on its
// caller to pass 1 to 14.
constexpr int32_t kMaxRadius = 14;

// Coverage (0-256) of pixel (px, py) of an r x r corner square by the disc of radius r centred on
// the square's inner corner, from 16 x 16 samples.
int32_t DiscCoverage(int32_t r, int32_t px, int32_t py) {
    if (px < 0 || py < 0)
        return 0;
    int32_t inside = 0;
    // Lengths are in 1/32 pixel, so the 16 samples per axis sit at the odd positions 1, 3 to 31,
    // the middles of their cells, without fractions.
    const int64_t rr = int64_t(r) * 32 * r * 32;
    for (int32_t sy = 0; sy < 16; sy++)
        for (int32_t sx = 0; sx < 16; sx++) {
            const int64_t dx = int64_t(r) * 32 - (px * 32 + sx * 2 + 1);
            const int64_t dy = int64_t(r) * 32 - (py * 32 + sy * 2 + 1);
            inside += dx * dx + dy * dy <= rr;
        }
    // There are 256 samples, so the count is already the weight Blend expects, and a fully covered
    // pixel gives 256.
    return inside;
}

// The outer arcs of the small radii as hand-tuned triples {step, coverage of the arc pixel, of its
// neighbour inward}, walking from the square's inner edge toward its diagonal.
struct C_arc_triple {
    uint8_t step, coverage, neighbour;
};
// One row per radius from 1 to 4; a coverage of 0 ends the row.
const C_arc_triple kSmallArcs[4][4] = {
    {{0, 128, 0}},
    {{0, 140, 0}, {0, 34, 0}},
    {{0, 188, 0}, {0, 82, 0}},
    {{0, 221, 0}, {0, 134, 0}, {0, 28, 223}},
};

// Coverage grids of the corner squares, row by row, for radii 1-14 (index r - 1): the inner arcs
// from the circle; the outer ones too, but for the small radii's arcs taken from their triples.
struct C_corner_tables {
    uint16_t grid[kMaxRadius][kMaxRadius * kMaxRadius];
    uint16_t inner[kMaxRadius][kMaxRadius * kMaxRadius];

    C_corner_tables() {
        for (int32_t r = 1; r <= kMaxRadius; r++) {
            uint16_t* g = grid[r - 1];
            // The grids are packed with a stride of r, not kMaxRadius, so a reader must index them
            // with the same radius.
            for (int32_t y = 0; y < r; y++)
                for (int32_t x = 0; x < r; x++)
                    g[y * r + x] = inner[r - 1][y * r + x] = uint16_t(DiscCoverage(r, x, y));
            if (r > 4)
                continue;
            int32_t row = 0;
            // Each value is written twice, mirrored at the diagonal. For r = 4, row 0 gets 221,
            // 134 and 28 in columns 3, 2 and 1, and the neighbour 223 goes to row 1, column 1; the
            // other pixels keep the circle's coverage.
            for (int32_t k = 0; k < 4 && kSmallArcs[r - 1][k].coverage; k++) {
                const C_arc_triple& t = kSmallArcs[r - 1][k];
                const int32_t c = r - 1 - k;
                row += t.step;
                for (int32_t above = 0; above < row; above++)
                    g[above * r + c] = g[c * r + above] = 0;
                g[row * r + c] = g[c * r + row] = t.coverage;
                if (t.neighbour && row + 1 < r)
                    g[(row + 1) * r + c] = g[c * r + row + 1] = t.neighbour;
            }
        }
    }
};

// Computed on the first call and kept for the rest of the run.
const C_corner_tables& CornerTables() {
    static const C_corner_tables tables;
    return tables;
}

} // namespace

// One r x r corner whose top-left pixel is at corner, mirrored for right and bottom corners: the
// outer arc blends outside toward the border, the inner arc (radius r - t) border toward fill.
void DrawRoundCorner(uint16_t* corner, int32_t pitch, bool mirror_x, bool mirror_y, uint16_t outside,
                     uint16_t fill, uint16_t border, int32_t r, int32_t t) {
    const C_corner_tables& tables = CornerTables();
    const uint16_t* outer = tables.grid[r - 1];
    // A border as thick as the radius leaves no inner arc, and the corner then mixes just outside
    // and border.
    const int32_t ri = r - t;
    const uint16_t* inner = ri > 0 ? tables.inner[ri - 1] : nullptr;
    for (int32_t j = 0; j < r; j++)
        for (int32_t i = 0; i < r; i++) {
            // The outer mix has to come first, as the fill is blended over its result. With r = 6
            // and t = 2, the inner grid has radius 4 and covers i and j from 2 to 5.
            uint16_t p = Blend(outside, border, outer[j * r + i]);
            if (inner && i >= t && j >= t)
                p = Blend(p, fill, inner[(j - t) * ri + (i - t)]);
            // The tables describe the top left corner; mirroring changes the pixel written, not
            // the one looked up.
            const int32_t x = mirror_x ? r - 1 - i : i, y = mirror_y ? r - 1 - j : j;
            corner[y * pitch + x] = p;
        }
}

void C_application_ui::DrawRoundBox(const C_rect& rc, uint32_t outside, uint32_t fill,
                                    const C_round_border& border) {
    C_display* d = GetDisplay();
    // A radius of 20 on a box 24 high becomes 12. The lower limit of 1 is the smallest radius with
    // a table.
    const int32_t r = std::max(std::min({border.radius, rc.h / 2, kMaxRadius}), 1);
    // Capped so that r - t, the height of the fill strips below, cannot go negative.
    const int32_t t = std::min(border.width, r);
    uint16_t* pixels = static_cast<uint16_t*>(d->GetBackBuffer());
    const uint16_t po = ToPixel(outside), pe = ToPixel(border.colour), pf = ToPixel(fill);
    // The four corners, each drawn only when it lies wholly on the screen.
    for (int corner = 0; corner < 4; corner++) {
        // Bit 0 picks the right side and bit 1 the bottom, so 0 to 3 are top left, top right,
        // bottom left and bottom right.
        const bool right = corner & 1, bottom = corner & 2;
        const int32_t cx = right ? rc.x + rc.w - r : rc.x, cy = bottom ? rc.y + rc.h - r : rc.y;
        if (cx < 0 || cy < 0 || cx + r > screen_width || cy + r > screen_height)
            continue;
        DrawRoundCorner(pixels + cy * screen_width + cx, screen_width, right, bottom, po, pf, pe, r, t);
    }
    // FillRect gets the top byte forced to 0xff; ToPixel ignores that byte, so the corners match
    // the straight parts.
    const uint32_t e = border.colour | 0xff000000, f = fill | 0xff000000;
    // The four edges lie between the corner squares, which are already painted.
    d->FillRect(C_rect(rc.x + r, rc.y, rc.w - 2 * r, t), e);
    d->FillRect(C_rect(rc.x, rc.y + r, t, rc.h - 2 * r), e);
    d->FillRect(C_rect(rc.x + r, rc.y + rc.h - t, rc.w - 2 * r, t), e);
    d->FillRect(C_rect(rc.x + rc.w - t, rc.y + r, t, rc.h - 2 * r), e);
    // When fill and outside are the same colour, the inside between the corners is left as it is
    // on the screen.
    if ((fill & 0xffffff) != (outside & 0xffffff)) {
        // Three strips make up the inside without touching the corners: between the top ones, the
        // full middle, and between the bottom ones.
        d->FillRect(C_rect(rc.x + r, rc.y + t, rc.w - 2 * r, r - t), f);
        d->FillRect(C_rect(rc.x + t, rc.y + r, rc.w - 2 * t, rc.h - 2 * r), f);
        d->FillRect(C_rect(rc.x + r, rc.y + rc.h - r, rc.w - 2 * r, r - t), f);
    }
}

// Blended images.

void C_application_ui::TintImage(C_image* image, uint32_t argb) {
    // The top byte is the Blend weight; 0 leaves the pixels as they were. The image itself is
    // changed, so a second call tints it further.
    const int32_t a = int32_t(argb >> 24);
    const uint16_t colour = ToPixel(argb);
    for (int32_t y = 0; y < image->GetHeight(); y++) {
        uint16_t* row =
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(image->GetPixels()) + y * image->GetPitch());
        for (int32_t x = 0; x < image->GetWidth(); x++)
            row[x] = Blend(row[x], colour, a);
    }
}

void C_application_ui::BlitImageAlpha(C_image* picture, C_image* opacity, int32_t x, int32_t y,
                                      const C_rect* source) {
    // A null source means the whole picture.
    int32_t sx = source ? source->x : 0, sy = source ? source->y : 0;
    int32_t w = source ? source->w : picture->GetWidth(), h = source ? source->h : picture->GetHeight();
    // A negative source start is refused, not cut, as the limits below bound just the far edges.
    if (sx < 0 || sy < 0)
        return;
    // Both pictures bound the source.
    w = std::min({w, picture->GetWidth() - sx, opacity->GetWidth() - sx});
    h = std::min({h, picture->GetHeight() - sy, opacity->GetHeight() - sy});
    // Cut to the whole screen, whereas BlitImageAdditive keeps to clip_rect.
    if (!ClipToRect(C_rect(0, 0, screen_width, screen_height), x, y, sx, sy, w, h))
        return;
    uint16_t* screen = static_cast<uint16_t*>(GetDisplay()->GetBackBuffer());
    for (int32_t j = 0; j < h; j++) {
        // The row is found in bytes by the pitch; sx is added after the cast and so counts pixels.
        const uint16_t* p = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(picture->GetPixels()) +
                                                              (sy + j) * picture->GetPitch()) +
                            sx;
        const uint16_t* o = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(opacity->GetPixels()) +
                                                              (sy + j) * opacity->GetPitch()) +
                            sx;
        uint16_t* s = screen + (y + j) * screen_width + x;
        // The weight is the opacity picture's red channel: its five bits give 0 to 248, so at full
        // red a little of the screen still shows through.
        for (int32_t i = 0; i < w; i++)
            s[i] = Blend(s[i], p[i], (o[i] >> 11) << 3);
    }
    present_pending = true;
}

// Does not set present_pending, so showing the result is up to the caller.
void C_application_ui::BlitImageAdditive(C_image* image, int32_t x, int32_t y) {
    int32_t sx = 0, sy = 0, w = image->GetWidth(), h = image->GetHeight();
    if (!ClipToRect(clip_rect, x, y, sx, sy, w, h))
        return;
    uint16_t* screen = static_cast<uint16_t*>(GetDisplay()->GetBackBuffer());
    for (int32_t j = 0; j < h; j++) {
        const uint16_t* p = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(image->GetPixels()) +
                                                              (sy + j) * image->GetPitch()) +
                            sx;
        uint16_t* s = screen + (y + j) * screen_width + x;
        for (int32_t i = 0; i < w; i++) {
            int32_t a[3], b[3];
            Split(s[i], a);
            Split(p[i], b);
            // An image value of 128 changes nothing, higher ones brighten and lower ones darken: a
            // screen value of 200 becomes 240 with 168 and 160 with 88. The clamp keeps the sum in
            // the range Join needs.
            for (int k = 0; k < 3; k++)
                a[k] = std::clamp(a[k] + b[k] - 128, 0, 255);
            s[i] = Join(a);
        }
    }
}

// Formats.

void C_application_ui::FormatDate(const C_date_time& date, Cstr_w& out, bool short_form) {
    // Day and month are stored from 0, so 24 and 11 are written as 25 and 12.
    const int32_t day = date.day + 1, month = date.month + 1;
    if (short_form)
        out.Format(u"%.%.") << day << month;
    else
        out.Format(u"%.%.'#02%") << day << month << int32_t(date.year % 100);
}

void C_application_ui::FormatTime(const C_date_time& time, Cstr_w& out, bool seconds) {
    if (seconds)
        out.Format(u"%:#02%:#02%") << int32_t(time.hour) << int32_t(time.minute) << int32_t(time.second);
    else
        out.Format(u"%:#02%") << int32_t(time.hour) << int32_t(time.minute);
}

void FormatSize(uint64_t n, Cstr_w& out, bool compact, bool show_bytes) {
    auto num = [](uint64_t v) { return std::to_string(v); };
    std::string s;
    if (n < 1000) {
        // Without show_bytes, small sizes are given in tenths of 1000, not of 1024: 640 is 0.6KB,
        // or 0KB when compact.
        s = show_bytes ? num(n) + "B" : compact ? "0KB" : "0." + num(n / 100) + "KB";
    } else if (compact) {
        // Sizes from 1000 to 1023 are rounded up to 1KB; above that the fraction is dropped, so
        // 2047 is still 1KB.
        uint64_t k = std::max<uint64_t>((n < 1024 ? n + 512 : n) / 1024, 1);
        if (k < 1000) {
            s = num(k) + "KB";
        } else if (k < 0x100000) {
            // Turns the remainder into one decimal: 1536 KB leaves 512, and 517 / 103 is 5, so
            // 1.5MB. The largest remainder gives 1028 / 103 = 9, so the digit cannot become 10.
            s = num(k / 1024) + "." + num(((k % 1024) + 5) / 103) + "MB";
        } else {
            // Now k counts rounded megabytes, and the same formula gives gigabytes.
            k = (k + 512) / 1024;
            s = num(k / 1024) + "." + num(((k % 1024) + 5) / 103) + "GB";
        }
    } else if (n <= 102399) {
        // Below 100 KB one decimal is shown: 2748 leaves 700, and 700 / 103 is 6, so 2.6KB. The
        // divisor 103 keeps the remainder 1023 at 9, where 102 would give 10.
        s = num(n / 1024) + "." + num((n % 1024) / 103) + "KB";
    } else if (n < 1024000) {
        // From 100 KB up to 1000 KB, whole rounded kilobytes: 500000 gives 488KB.
        s = num((n + 512) / 1024) + "KB";
    } else {
        // In rounded kilobytes, the same limit of 102399 now separates sizes below 100 MB: 5000000
        // bytes are 4883 KB, remainder 787, so 4.7MB. Larger sizes are rounded to whole megabytes.
        const uint64_t k = (n + 512) / 1024;
        s = k <= 102399 ? num(k / 1024) + "." + num((k % 1024) / 103) + "MB" : num((k + 512) / 1024) + "MB";
    }
    out = Cstr_w(s.c_str());
}
