// Documents broken into lines: fitting a line into a width, the layout, pixel scrolling and drawing
// inside the document's view.
#include <algorithm>

#include "base/display/display.h"
#include "ui/application_ui.h"
#include "ui/text_doc.h"

namespace {

// A line may end after one of these characters, which itself stays on the line.
bool IsBreakChar(uint32_t c) {
    return c == ' ' || c == ',' || c == '.' || c == '/' || c == ';' || c == '\\';
}

} // namespace

// Returns the bytes the line takes, and leaves attr as it stands at the line's end, so the next
// call can go on from there. A result of 0 means the text is finished; an empty line still counts
// its line feed.
int32_t C_application_ui::FitTextLine(const char* text, bool wide, int32_t width, const C_text_doc* doc,
                                      C_text_attr& attr, int32_t& line_height) {
    const int32_t unit = wide ? 2 : 1;
    const char* end = doc ? doc->BytesEnd() : nullptr;
    const int32_t* selected = doc ? &doc->selected_link : nullptr;
    line_height = GetFontMetrics(ResolveFont(attr.font)).line_height;
    const char* p = text;
    int32_t w = width;
    bool after_break = false, shown = false;
    const char* break_at = nullptr;
    C_text_attr break_attr;
    int32_t break_height = 0;
    // The style code just before the current unit, given back with it when the unit overflows.
    const char* code_at = nullptr;
    C_text_attr code_attr;
    int32_t code_height = 0;
    while (true) {
        if (end && p + unit > end)
            break;
        const char* unit_start = p;
        const uint32_t u = ReadTextChar(p, wide);
        if (u == 0) {
            // The terminator is not consumed, so a call that starts on it returns 0 and ends the
            // callers' loops.
            p = unit_start;
            break;
        }
        if (u == '\n')
            break;
        // The break place is noted before the unit is measured, with attributes and height as they
        // were, so a word that moves down does not raise this line. Codes leave after_break set,
        // so the place moves on past codes that follow the break character.
        if (shown && after_break) {
            break_at = unit_start;
            break_attr = attr;
            break_height = line_height;
        }
        int32_t advance = 0;
        bool picture = false, overflow = false;
        const bool code = !wide && IsTextCode(u) && doc && IsWholeTextCode(unit_start, end);
        // These codes take no width and do not count as shown. The cursor goes back to the code
        // byte because ParseCodeForward starts there.
        if (!wide && u >= TEXT_CODE_STYLE && u <= TEXT_CODE_LINK_END && code) {
            code_at = unit_start;
            code_attr = attr;
            code_height = line_height;
            p = unit_start;
            attr.ParseCodeForward(p, selected);
            continue;
        }
        if (u >= TEXT_CODE_STYLE && u <= TEXT_CODE_LINK_END && !code) {
            overflow = true; // a code without a document, or a unit of 16-bit text: the line ends
        } else if (code && u == TEXT_CODE_WIDE_CHAR) {
            p = unit_start + 1;
            const char16_t c = ReadTextWideChar(p);
            const int32_t f = ResolveFont(attr.font);
            line_height = std::max(line_height, GetFontMetrics(f).line_height);
            advance = GetCharAdvance(c, f, attr.style & TEXT_BOLD) + GetFontMetrics(f).spacing + 1;
        } else if (code && u == TEXT_CODE_IMAGE) {
            p = unit_start + 1;
            // An index outside the list takes no width, but the operand is still read past and a
            // break is still allowed after it.
            if (const C_text_image* e = doc->GetImage(ReadTextImageIndex(p))) {
                const int32_t frame = e->framed ? 2 : 0;
                line_height = std::max(line_height, e->height + frame);
                advance = e->width + frame;
            }
            picture = true;
        } else if (code) {
            // A stop point takes no width.
            p = unit_start + TextCodeLength(u); // a stop point
        } else if (u >= 32) {
            // Without a document the code page of the application applies.
            const char16_t c =
                wide ? char16_t(u)
                     : CodePageToUnicode(char16_t(u), doc ? doc->code_page : E_code_page(code_page_kind));
            const int32_t f = ResolveFont(attr.font);
            line_height = std::max(line_height, GetFontMetrics(f).line_height);
            advance = GetCharAdvance(c, f, attr.style & TEXT_BOLD) + GetFontMetrics(f).spacing + 1;
        }
        w -= advance;
        // With 10 pixels a character and a width of 100, "hello world" overflows at 'd', the
        // eleventh. The line goes back to the 'w' and returns 6, blank included.
        if (overflow || w < 0) {
            if (break_at) {
                attr = break_attr;
                line_height = break_height;
                p = break_at;
            } else if (!shown) {
                // A line always takes one unit, so a unit wider than the view cannot end the layout.
            } else if (code_at && code_at + TextCodeLength(uint8_t(*code_at)) == unit_start) {
                attr = code_attr;
                line_height = code_height;
                p = code_at;
            } else {
                p = unit_start;
            }
            break;
        }
        shown = true;
        // Once a unit has been accepted, an earlier code belongs to this line and must not be
        // given back.
        code_at = nullptr;
        after_break = picture || (u < 128 && IsBreakChar(u));
    }
    return int32_t(p - text);
}

// Scrolling takes its limit from the total height set here, so run this again when the text, the
// view width or a picture size changes.
void C_application_ui::LayoutTextDoc(C_text_doc& doc) {
    const char* p = doc.Bytes();
    C_text_attr attr = doc.first_attr;
    int32_t lines = 0, height = 0, h = 0;
    while (int32_t n = FitTextLine(p, doc.wide, doc.view.w, &doc, attr, h)) {
        lines++;
        height += h;
        p += n;
    }
    // An empty document counts as one line, but its height stays 0.
    doc.line_count = std::max(lines, 1);
    doc.total_height = height;
}

int32_t C_application_ui::MeasureTextDocTo(const C_text_doc& doc, int32_t offset) {
    const char* p = doc.Bytes();
    C_text_attr attr;
    int32_t height = 0, h = 0;
    while (int32_t n = FitTextLine(p, doc.wide, doc.view.w, &doc, attr, h)) {
        // The line that holds the offset is not counted: with lines of 10 bytes, offset 25 gives
        // the height of two lines. An offset at a line's end gives the top of the next line.
        if (offset - n < 0)
            break;
        offset -= n;
        height += h;
        p += n;
    }
    return height;
}

bool C_application_ui::ScrollTextDoc(C_text_doc& doc, int32_t d) {
    const char* base = doc.Bytes();
    const int32_t unit = doc.wide ? 2 : 1;
    int32_t h = 0;
    if (d > 0) {
        // The last line stops at the bottom of the view: with height 500, view 200 and position
        // 250, a step of 100 becomes 50. A document shorter than the view does not scroll down.
        d = std::min(d, doc.total_height - doc.view.h - doc.scroll_pos);
        if (d < 1)
            return false;
        doc.scroll_pos += d;
        while (true) {
            // A copy is fitted, so first_attr changes only when the line is really passed.
            C_text_attr attr = doc.first_attr;
            const int32_t n = FitTextLine(base + doc.first_line, doc.wide, doc.view.w, &doc, attr, h);
            // With a line height of 20, offset 15 and d 10, the 5 pixels left are used up, the
            // next line becomes the first, and its offset becomes 5.
            const int32_t rest = h - doc.pixel_offset;
            if (n == 0 || d < rest) {
                doc.pixel_offset += d;
                break;
            }
            doc.pixel_offset = 0;
            doc.first_line += n;
            doc.first_attr = attr;
            d -= rest;
        }
        return true;
    }
    // From here d is zero or negative, and it stops at the top of the document.
    d = std::max(d, -doc.scroll_pos);
    if (d == 0)
        return false;
    doc.scroll_pos += d;
    const int32_t* selected = &doc.selected_link;
    // Earlier lines are taken in until their pixels cover the step. With offset 5, d -30 and lines
    // of 20, the offset grows to 25 and 45, and ends at 15.
    while (doc.pixel_offset < -d) {
        if (doc.first_line <= 0) {
            // Lines and scroll position disagree (a picture changed its size): stop at the start.
            doc.first_line = 0;
            doc.first_attr.Reset();
            doc.scroll_pos = doc.pixel_offset = 0;
            return true;
        }
        // Back to the start of the paragraph before the first visible line.
        const char* p = base + doc.first_line;
        // Where a line wraps depends on where its paragraph starts, so lines cannot be found
        // backwards. The walk undoes the codes on its way to that start, and the lines are then
        // fitted forward again.
        C_text_attr attr = doc.first_attr;
        bool first = true;
        while (p > base) {
            // The unit just before the first visible line may be the line feed that ends the
            // previous line, so the first step passes it untested.
            if (!first) {
                const uint32_t before =
                    doc.wide ? uint32_t(reinterpret_cast<const char16_t*>(p)[-1]) : uint8_t(p[-1]);
                if (before == '\n')
                    break;
            }
            first = false;
            // Whole codes are stepped over in one go, so an operand byte equal to a line feed is
            // not taken for a paragraph end.
            if (!doc.wide && IsWholeTextCodeBefore(p, base))
                attr.ParseCodeBackward(p, selected);
            else
                p -= unit;
        }
        const char* target = base + doc.first_line;
        const char* line = p;
        C_text_attr line_attr = attr;
        int32_t line_h = 0;
        // The last line that starts before the old first line is the one wanted, so its start,
        // attributes and height are kept on each pass.
        while (p < target) {
            line = p;
            line_attr = attr;
            const int32_t n = FitTextLine(p, doc.wide, doc.view.w, &doc, attr, h);
            line_h = h;
            if (n == 0)
                break;
            p += n;
        }
        doc.first_line = int32_t(line - base);
        doc.first_attr = line_attr;
        // Adding the height of the line taken in keeps the picture on the screen the same; the
        // step itself is applied after the loop.
        doc.pixel_offset += line_h;
    }
    doc.pixel_offset += d;
    return true;
}

void C_application_ui::DrawTextDoc(C_text_doc& doc, const C_rect* background) {
    C_display* display = GetDisplay();
    const C_rect r = background ? *background : doc.view;
    const C_text_image* bg = doc.GetImage(doc.bg_image);
    if (bg && bg->image) {
        C_image* img = bg->image.Get();
        SetClip(r);
        // The colour is needed under the tiles only when the picture has a mask and lets it show
        // through.
        if (img->HasMask() && doc.bg_colour != -1)
            display->FillRect(r, uint32_t(doc.bg_colour) | 0xff000000);
        const int32_t iw = img->GetWidth(), ih = img->GetHeight();
        // A tile without width or height would keep these loops from ending.
        if (iw > 0 && ih > 0)
            for (int32_t y = r.y; y < r.y + r.h; y += ih)
                for (int32_t x = r.x; x < r.x + r.w; x += iw)
                    img->Draw(x, y);
    } else if (doc.bg_colour != -1) {
        display->FillRect(r, uint32_t(doc.bg_colour) | 0xff000000);
    }
    doc.drawn_images.Clear();
    SetClip(doc.view);
    const char* base = doc.Bytes();
    const char* end = doc.BytesEnd();
    const char* p = base + doc.first_line;
    C_text_attr attr = doc.first_attr;
    // The first line may start above the view, and the clip cuts off the part that has been
    // scrolled away.
    int32_t y = doc.view.y - doc.pixel_offset, h = 0;
    const uint32_t flags = 2 | (doc.wide ? 1 : 0);
    while (y < doc.view.y + doc.view.h && p < end) {
        // FitTextLine moves its attributes to the end of the line, while printing needs those at
        // its start, so two sets are kept.
        C_text_attr fitted = attr;
        int32_t n = FitTextLine(p, doc.wide, doc.view.w, &doc, fitted, h);
        if (n == 0)
            break;
        const char* line_end = p + n;
        // The style codes that open the line decide its alignment.
        while (!doc.wide && p < line_end && uint8_t(*p) >= TEXT_CODE_STYLE &&
               uint8_t(*p) <= TEXT_CODE_LINK_END && IsWholeTextCode(p, end))
            attr.ParseCodeForward(p, &doc.selected_link);
        // x is the point the line is aligned to: the left edge, the middle or the right edge of
        // the view.
        int32_t x = doc.view.x;
        if (attr.style & TEXT_CENTRED)
            x += doc.view.w / 2;
        else if (attr.style & TEXT_RIGHT)
            x += doc.view.w;
        // y moves on before printing, so the line is printed with the y of its lower edge.
        y += h;
        const C_line_context line = {&doc, h, doc.view};
        PrintTextRaw(p, flags, x, y, doc.code_page, attr, int32_t(line_end - p), &line, &doc);
        // The attributes found by the fit carry into the next line, whatever printing did with its
        // own set.
        attr = fitted;
        p = line_end;
    }
    // The clip is opened to the whole screen, not put back to what it was before the call.
    SetClip(C_rect(0, 0, screen_width, screen_height));
}
