// Drawing plain strings with the bitmap fonts: alignment, a byte or width limit, and the ellipsis
// of a text that does not fit; inside documents the inline codes, background runs and pictures.
#include <algorithm>

#include "net/text/code_page.h"
#include "ui/application_ui.h"
#include "ui/text_doc.h"

// The limit has three meanings: above 0 it counts bytes, also for 16-bit text (10 bytes are 5
// characters); below 0 it is a width in pixels, past which the text ends in an ellipsis; 0 draws
// up to the terminating zero.
int32_t C_application_ui::PrintText(const void* text, bool wide, int32_t x, int32_t y, int32_t code_page,
                                    int32_t font, uint32_t flags, uint32_t colour, int32_t limit) {
    return PrintTextRaw(text, wide ? 1 : 0, x, y, code_page, font, flags, colour, limit);
}

int32_t C_application_ui::PrintString(const Cstr_w& s, int32_t x, int32_t y, int32_t font, uint32_t flags,
                                      uint32_t colour, int32_t limit) {
    return PrintText(s.Text(), true, x, y, 0, font, flags, colour, limit);
}

int32_t C_application_ui::PrintNarrowString(const Cstr_c& s, int32_t x, int32_t y, int32_t font,
                                            uint32_t flags, uint32_t colour, int32_t limit) {
    return PrintText(s.Text(), false, x, y, 0, font, flags, colour, limit);
}

// For text outside documents: with no line or document, inline codes are not carried out, and the
// attributes are a local copy that ends with the call.
int32_t C_application_ui::PrintTextRaw(const void* text, uint32_t flags, int32_t x, int32_t y,
                                       int32_t code_page, int32_t font, uint32_t style, uint32_t colour,
                                       int32_t limit) {
    C_text_attr attr;
    attr.font = font;
    attr.style = style;
    attr.colour = colour;
    return PrintTextRaw(text, flags, x, y, code_page, attr, limit, nullptr, nullptr);
}

// Draws character by character and returns the width used. Bit 0 of flags means 16-bit text, bit 1
// that y is the bottom of the line instead of its top. Inline codes change attr itself, so the
// caller gets back the attributes in force at the end and can go on with them on the next line.
int32_t C_application_ui::PrintTextRaw(const void* text, uint32_t flags, int32_t x, int32_t y,
                                       int32_t code_page, C_text_attr& attr, int32_t limit,
                                       const C_line_context* line, C_text_doc* doc) {
    const bool wide = flags & 1;
    if (code_page == 0)
        code_page = code_page_kind;
    const int32_t unit = wide ? 2 : 1;
    const int32_t max_width = limit < 0 ? -limit : 0;
    const char* p = static_cast<const char*>(text);
    // Codes are read only inside a document, and only when whole.
    const char* end = line ? line->doc->BytesEnd() : nullptr;
    const char* stop = limit > 0 ? p + limit : nullptr;
    if (line && (!stop || stop > end))
        stop = end;
    // Here x is the right edge or the middle of the text. The text is measured under the same
    // limit and the width is cut to max_width, because a shortened text takes no more than that.
    if (attr.style & (TEXT_CENTRED | TEXT_RIGHT)) {
        int32_t w = GetTextWidth(text, wide, code_page, attr.font, attr.style, limit > 0 ? limit / unit : 0,
                                 line ? line->doc : nullptr);
        if (max_width && w > max_width)
            w = max_width;
        x -= (attr.style & TEXT_RIGHT) ? w : w / 2;
    }
    const int32_t start_x = x, right = x + max_width;
    int32_t bottom = y;
    if (!(flags & 2))
        bottom = y + GetFontMetrics(ResolveFont(attr.font)).line_height;
    const int32_t line_height = line ? line->line_height : GetFontMetrics(ResolveFont(attr.font)).line_height;
    C_display* display = GetDisplay();
    // Captures by reference, so each call uses the background colour left by the latest code. A
    // colour of 0 paints nothing; one with a zero top byte is made opaque.
    auto background = [&](int32_t bx, int32_t bw) {
        if (attr.value && bw > 0)
            display->FillRect(C_rect(bx, bottom - line_height, bw, line_height),
                              (attr.value >> 24) ? attr.value : attr.value | 0xff000000);
    };
    // In a document the background covers the full line: this part fills from the view's left edge
    // to the text, the call after the loop from the text to the right edge.
    if (line)
        background(line->view.x, x - line->view.x);
    auto unit_at = [&](const char* q) -> uint32_t {
        // A 16-bit unit cut in half by the limit counts as the end: a limit of 5 bytes gives two
        // characters. Lookahead past the end reads as 0 too.
        if ((stop && q + unit > stop) || (end && q >= end))
            return 0;
        return wide ? uint32_t(reinterpret_cast<const char16_t*>(q)[0]) : uint8_t(*q);
    };
    auto char_at = [&](const char* q) -> char16_t {
        const uint32_t u = unit_at(q);
        return wide ? char16_t(u) : CodePageToUnicode(char16_t(u), E_code_page(code_page));
    };
    const int32_t* selected = line ? &line->doc->selected_link : nullptr;
    while (true) {
        const uint32_t r = unit_at(p);
        if (r == 0)
            break;
        // The font, its metrics and the colour are looked up anew for each character, since a code
        // may have changed them.
        const int32_t font = ResolveFont(attr.font);
        const C_font_metrics& m = GetFontMetrics(font);
        const bool bold = attr.style & TEXT_BOLD;
        const uint32_t colour = (attr.in_link && line ? line->doc->link_colour : attr.colour) & 0xffffff;
        char16_t c = 0;
        if (IsTextCode(r) && !wide) {
            const bool whole = line && IsWholeTextCode(p, stop);
            if (r <= TEXT_CODE_LINK_END) {
                // The result is 0 here, not the width so far, even if characters were already
                // drawn.
                if (!whole)
                    return 0; // codes need a document
                attr.ParseCodeForward(p, selected);
                continue;
            }
            // For a code cut off by the end, only its first byte is skipped; what follows is
            // handled as ordinary text.
            if (!whole) {
                p++;
                continue;
            }
            if (r == TEXT_CODE_WIDE_CHAR) {
                p++;
                c = ReadTextWideChar(p);
            } else {
                const char* q = p + 1;
                const int32_t index = ReadTextImageIndex(q);
                // The index bytes are passed over even when no picture is drawn, so they never
                // appear as text.
                p = q;
                if (r == TEXT_CODE_IMAGE) {
                    if (const C_text_image* e = line->doc->GetImage(index)) {
                        x += DrawInlineImage(*e, x, bottom, attr, line);
                        C_image* img = e->image.Get();
                        if (img && doc) {
                            // Each picture is listed once per document, however often it appears
                            // in the text.
                            bool listed = false;
                            for (C_image* d : doc->drawn_images)
                                listed |= d == img;
                            if (!listed)
                                doc->drawn_images.PushBack(img);
                        }
                    }
                }
                continue;
            }
        } else {
            if (wide && r >= TEXT_CODE_STYLE && r <= TEXT_CODE_LINK_END)
                return 0; // 16-bit text has no codes: these end the drawing as they end the measurement
            // Other control characters are skipped and take no width.
            if (r < 32) {
                p += unit;
                continue;
            }
            c = char_at(p);
            p += unit;
        }
        const int32_t advance = GetCharAdvance(c, font, bold);
        const int32_t ellipsis = GetCharAdvance(0xFFFF, font, false);
        // Decides before drawing whether this character may stand or the ellipsis must take its
        // place. The last character needs only its own width. Otherwise room must remain for what
        // follows: an average character, or the ellipsis if wider when two or more follow. With
        // max_width 50, x at 36, advance 6, spacing 0, average 6 and ellipsis 8, the end is 36 + 6
        // + 1 + 8 = 51, too far.
        if (max_width) {
            const uint32_t n1 = unit_at(p);
            const bool next = n1 >= 32;
            const bool two_more = next && unit_at(p + unit) >= 32;
            int32_t end_x = x + advance;
            if (next) {
                const int32_t room = two_more ? std::max(m.average_width, ellipsis) : m.average_width;
                end_x += m.spacing + 1 + room + (bold ? 1 : 0);
            }
            // The average was only an estimate, so the real width of the next character gets a
            // second try, though never less than the ellipsis. At x = 38 with advance 6, an
            // average of 6 ends at 51, but a next character 3 wide and an ellipsis of 4 end at 49,
            // which fits in 50.
            if (end_x > right && next) {
                const int32_t own = std::max(GetCharAdvance(char_at(p), font, bold), ellipsis);
                end_x = x + advance + m.spacing + 1 + own;
            }
            if (end_x > right) {
                // With bit 1 set, the font's own line height is taken off y, so characters of
                // different sizes share one bottom edge. The ellipsis is drawn without bold, as it
                // was measured.
                DrawChar(x, (flags & 2) ? y - m.line_height : y, 0xFFFF, font, attr.style & ~TEXT_BOLD,
                         colour);
                x += ellipsis + m.spacing + 1;
                break;
            }
        }
        // Includes the gap after the character, so a coloured run has no stripes; it must come
        // before the character or it would cover it.
        background(x, advance + m.spacing + 1);
        DrawChar(x, (flags & 2) ? y - m.line_height : y, c, font, attr.style, colour);
        x += advance + m.spacing + 1;
    }
    if (line)
        background(x, line->view.x + line->view.w - x);
    // Takes off the 1-pixel gap counted after the last character. Advances of 6 and 5 with spacing
    // 0 move x by 13 and return 12; an empty text returns -1.
    return x - start_x - 1;
}

// A text that fits ends at the right edge; a wider one starts at x and loses its tail to the clip.
// With x = 10 and width = 50, a text 30 wide starts at 30, one 70 wide at 10. The clip is left at
// the full screen, so a caller with its own clip has to set it again.
void C_application_ui::PrintTextRight(const char* text, int32_t x, int32_t y, int32_t font, uint32_t colour,
                                      int32_t width) {
    SetClip(C_rect(x, y, width, GetFontMetrics(font).line_height));
    const int32_t w = GetTextWidth(text, false, 0, font, 0);
    PrintTextRaw(text, 0, std::max(x, x + width - w), y, 0, font, 0, colour, 0);
    SetClip(C_rect(0, 0, screen_width, screen_height));
}

// Returns how far x moves: the width plus one pixel on each side for a frame. bottom is the lower
// edge of the text line.
int32_t C_application_ui::DrawInlineImage(const C_text_image& e, int32_t x, int32_t bottom,
                                          const C_text_attr& attr, const C_line_context* line) {
    const int32_t lh = line->line_height;
    const int32_t frame = e.framed ? 1 : 0;
    const int32_t w = e.width, h = e.height;
    if (attr.value)
        GetDisplay()->FillRect(C_rect(x, bottom - lh, w + 2 * frame, lh),
                               (attr.value >> 24) ? attr.value : attr.value | 0xff000000);
    const int32_t px = x + frame;
    int32_t top = bottom - h - frame;
    C_image* img = e.image.Get();
    if (img) {
        const int32_t line_top = bottom - lh;
        switch (e.alignment & 0x30) {
        case 0x10:
            top = line_top;
            break;
        case 0x20:
            top = (line_top + top) / 2;
            break;
        case 0x30: {
            const C_font_metrics& m = GetFontMetrics(ResolveFont(-1));
            top = std::max(top + (m.cell_height - m.line_height), line_top);
            break;
        }
        default:
            break;
        }
        img->Draw(px, top);
    } else {
        const C_rect box(px + 1, top + 1, w - 2, h - 2);
        DrawFrame(box, 0x80202020, 0x80808080);
        // The placeholder is clipped to its box within the clip already in force, so a long
        // alternative text cannot run into the surrounding text; the old clip is restored
        // afterwards.
        const C_rect saved = clip_rect;
        C_rect inner;
        IntersectRect(inner, box, saved);
        if (inner.w > 0 && inner.h > 0) {
            SetClip(inner);
            const int32_t n = e.failed ? 62 : 63;
            const C_sprite_set::C_sprite* s = skin_sprites->GetSprite(n);
            skin_sprites->Draw(box.x + 1 + s->hot_x, box.y + 1 + s->hot_y, n);
            // The text is drawn only if there is room below the sprite.
            if (e.alt_text.Length() && inner.h > s->height + 2)
                PrintText(e.alt_text.Text(), true, box.x + 1, box.y + s->height + 2, 0, small_font, 0,
                          0xa0a0a0);
            SetClip(saved);
        }
    }
    const C_rect r(px, top, w, h);
    if (attr.in_link) {
        const uint32_t link = line->doc->link_colour;
        // A link in inverse style gets two nested dotted frames, even around a picture that is
        // otherwise unframed.
        if (attr.style & TEXT_INVERSE) {
            DrawDottedFrame(r, link, 0);
            DrawDottedFrame(C_rect(r.x + 1, r.y + 1, r.w - 2, r.h - 2), link, 0xffffff);
        } else if (e.framed) {
            // The shifts halve the top byte of the link colour, 0xff becoming 0x7f, and keep the
            // colour itself.
            DrawFrame(r, (link & 0xffffff) | ((link >> 25) << 24), (link & 0xffffff) | ((link >> 25) << 24));
        }
    } else if (e.framed) {
        DrawFrame(r, 0xff000000, 0xff000000);
    }
    return w + 2 * frame;
}
