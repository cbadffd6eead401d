// Drawing plain strings with the bitmap fonts: alignment, a byte or width limit, and the ellipsis
// of a text that does not fit.
#include <algorithm>

#include "net/text/code_page.h"
#include "ui/application_ui.h"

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

int32_t C_application_ui::PrintTextRaw(const void* text, uint32_t flags, int32_t x, int32_t y,
                                       int32_t code_page, int32_t font, uint32_t style, uint32_t colour,
                                       int32_t limit) {
    const bool wide = flags & 1;
    if (code_page == 0)
        code_page = code_page_kind;
    const C_font_metrics& m = font_metrics[font];
    const bool bold = style & TEXT_BOLD;
    const int32_t unit = wide ? 2 : 1;
    const int32_t max_width = limit < 0 ? -limit : 0;
    if (style & (TEXT_CENTRED | TEXT_RIGHT)) {
        int32_t w = GetTextWidth(text, wide, code_page, font, style, limit > 0 ? limit / unit : 0);
        if (max_width && w > max_width)
            w = max_width;
        x -= (style & TEXT_RIGHT) ? w : w / 2;
    }
    const int32_t start_x = x, right = x + max_width;
    if (flags & 2)
        y -= m.line_height;
    auto at = [&](int32_t i) -> char16_t {
        if (wide)
            return static_cast<const char16_t*>(text)[i];
        return CodePageToUnicode(static_cast<const char*>(text)[i], E_code_page(code_page));
    };
    auto raw = [&](int32_t i) -> uint32_t {
        return wide ? uint32_t(static_cast<const char16_t*>(text)[i])
                    : uint8_t(static_cast<const char*>(text)[i]);
    };
    const int32_t ellipsis = GetCharAdvance(0xFFFF, font, false);
    for (int32_t i = 0; limit <= 0 || i * unit < limit; i++) {
        const uint32_t r = raw(i);
        if (r == 0)
            break;
        if (r >= 16 && r <= 21)
            return 0; // inline codes need a document
        if (r < 32)
            continue;
        const char16_t c = at(i);
        const int32_t advance = GetCharAdvance(c, font, bold);
        if (max_width) {
            const bool next = raw(i + 1) >= 32 && (limit <= 0 || (i + 1) * unit < limit);
            const bool two_more = next && raw(i + 2) >= 32 && (limit <= 0 || (i + 2) * unit < limit);
            int32_t end = x + advance;
            if (next) {
                int32_t room = two_more ? std::max(m.average_width, ellipsis) : m.average_width;
                end += m.spacing + 1 + room + (bold ? 1 : 0);
            }
            if (end > right && next) {
                const int32_t own = std::max(GetCharAdvance(at(i + 1), font, bold), ellipsis);
                end = x + advance + m.spacing + 1 + own;
            }
            if (end > right) {
                DrawChar(x, y, 0xFFFF, font, style & ~TEXT_BOLD, colour);
                x += ellipsis + m.spacing + 1;
                break;
            }
        }
        DrawChar(x, y, c, font, style, colour);
        x += advance + m.spacing + 1;
    }
    return x - start_x - 1;
}
